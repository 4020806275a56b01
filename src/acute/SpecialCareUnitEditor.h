#pragma once

namespace ovhl7 {

struct MessageContext;

// Writes the message's intensive- and coronary-care values into the
// abstract's latest unit row, starting the first row when the patient has
// none yet; each value is saved as it is written. Acute inpatients only.
// Sites that keep unit rows with a procedure of their own (event code "U")
// have that procedure run instead. Nothing is done once the message has
// failed; a failure of its own is trapped under this editor's name.
void Edit_SpecialCareUnit(MessageContext& ctx);

} // namespace ovhl7
