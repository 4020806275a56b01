#pragma once

namespace ovhl7 {

struct MessageContext;

// Mental-health stays admitted on or before 2006-03-31 at an institution
// marked "MHtoDAD" are applied to the acute abstracts as well: after the
// mental-health pass, the keys are extracted again for the abstracts, the
// mapped-table list reloaded, the abstract dispatcher and the final task
// run, and CareType is set back to "M".
void applyMentalHealthToAcute(MessageContext& ctx);

// Whether the rule applies to the current message.
bool mentalHealthGoesToAcute(const MessageContext& ctx);

} // namespace ovhl7
