#pragma once

#include "db/Recordset.h"

#include <QString>
#include <optional>

namespace ovhl7 {

struct MessageContext;

// The database side of the message keys, each a stored procedure on the
// shared connection of the message. A failure goes to the critical-error
// report under the procedure's own name; the recordset procedures then
// return nothing and the others leave the keys as they were.

// "HL7_GetAssignedEvent" (Event varchar(3)): the event table's row for an
// event, columns event_echo and SpecialEcho; no row for an unknown event.
std::optional<Recordset> GetAssignedEvent(MessageContext& ctx, const QString& event);

// "HL7_ClearImport": empties hl7_tempimport.
void ClearImportTable(MessageContext& ctx);

// "HL7_CheckValid": thirteen outputs read into the keys, from ChartNumber to
// HospitalID. A null text output reads as empty, a null number as 0 (an
// InstitutionNumber of null as empty: the institution is unknown).
void CheckValid(MessageContext& ctx);

// "HL7_CheckValid_MH_DAD": the first twelve outputs of "HL7_CheckValid";
// HospitalID keeps its value.
void CheckValid_MH_DAD(MessageContext& ctx);

// "HL7_GetSegmentID": the segment ids the database keeps (column segmentid).
std::optional<Recordset> GetSegmentID(MessageContext& ctx);

// "HL7_GetInvalidData": one row per problem found in the stored message
// (column ErrorMessage).
std::optional<Recordset> GetInvalidData(MessageContext& ctx);

} // namespace ovhl7
