#pragma once

#include <QString>

namespace ovhl7 {

struct MessageContext;

// Chart pull lists (care type P). A new or rescheduled appointment first
// refreshes the client index, whatever is mapped; a modified or cancelled
// one needs the chart to be indexed: "Error: Chart (" chart ") does not
// exists." otherwise.
QString PL_CreatePullList(MessageContext& ctx);     // S12: HL7_PL_S12
QString PL_ReschedulePullList(MessageContext& ctx); // S13: HL7_PL_S13
QString PL_UpdatePullList(MessageContext& ctx);     // S14: HL7_PL_S14
QString PL_DeletePullList(MessageContext& ctx);     // S15: HL7_PL_S15

QString PL_S12(MessageContext& ctx);
QString PL_S13(MessageContext& ctx);
QString PL_S14(MessageContext& ctx);
QString PL_S15(MessageContext& ctx);

} // namespace ovhl7
