#pragma once

namespace ovhl7 {

struct MessageContext;

// The latest special-care-unit row of an acute inpatient abstract (care
// type "A" only) from the mapping, lookup else raw; with the event's special
// echo "U" the database keeps the rows itself (EditAB_SCU). Guarded;
// failures reported as "Edit_SpecialCareUnit".
void Edit_SpecialCareUnit(MessageContext& ctx);

} // namespace ovhl7
