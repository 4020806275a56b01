#pragma once

namespace ovhl7 {

struct MessageContext;

// Fills the abstract's latest special-care-unit row (the first one is made
// when there is none) from the message's mapped values, each saved as it is
// written. Only acute inpatient abstracts have such rows. For an event echoed
// as "U" the rows are left to EditAB_SCU. Does nothing once the message has
// failed; a failure is reported as "Edit_SpecialCareUnit".
void Edit_SpecialCareUnit(MessageContext& ctx);

} // namespace ovhl7
