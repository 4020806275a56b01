#pragma once

#include <QString>

namespace ovhl7 {

struct MessageContext;

// Mental health (care type M), shaped as continuing care: the admission,
// discharge and update refresh the client index first when CM_CPI is
// mapped; the result is the Msg of the event's stored procedure.
QString MH_AdmitPatient(MessageContext& ctx);     // A01: HL7_MH_A01
QString MH_DischargePatient(MessageContext& ctx); // A03: HL7_MH_A03 (with the times)
QString MH_UpdatePatient(MessageContext& ctx);    // A08: HL7_MH_A08
QString MH_CancelAdmit(MessageContext& ctx);      // A11, A23: HL7_MH_A11
QString MH_CancelDischarge(MessageContext& ctx);  // A13: HL7_MH_A13

// The callers: their Msg; A01, A03 and A08 read AbID back into AbstractID,
// the cancellations pass it in only.
QString MH_A01(MessageContext& ctx);
QString MH_A03(MessageContext& ctx);
QString MH_A08(MessageContext& ctx);
QString MH_A11(MessageContext& ctx);
QString MH_A13(MessageContext& ctx);

} // namespace ovhl7
