#pragma once

namespace ovhl7 {

struct MessageContext;

// ICU and CCU time of an acute inpatient: the patient's current unit row on
// the abstract (a first one is made when the patient has not been in a unit
// yet) takes the unit values the message carries. Only acute inpatients
// have units. Where a site keeps its unit rows with a procedure of its own
// (events echoed "U"), that procedure is called instead. A message that has
// already failed is left alone; a failure is reported as
// "Edit_SpecialCareUnit".
void Edit_SpecialCareUnit(MessageContext& ctx);

} // namespace ovhl7
