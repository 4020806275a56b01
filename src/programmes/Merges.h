#pragma once

#include <QString>

namespace ovhl7 {

struct MessageContext;

// The merge, link and move events. Each calls its stored procedure with
// the one output Msg (the database reads the identifiers from the import
// rows) and returns it trimmed; unguarded.
QString ChartLinkPatient(MessageContext& ctx);     // A18, A34, A40: HL7_A18
QString MergeEncounterNumber(MessageContext& ctx); // A35: HL7_A35
QString MergeEncAndChart(MessageContext& ctx);     // A36: HL7_A36
QString UnmergePatient(MessageContext& ctx);       // A37: HL7_A37
QString RegionalMerge(MessageContext& ctx);        // A39: HL7_A39
QString RelocateVisit(MessageContext& ctx);        // A45: HL7_A45

} // namespace ovhl7
