#pragma once

namespace ovhl7 {

struct MessageContext;

// Writes the latest special-care-unit row of an acute inpatient abstract
// (care type "A"; other care types have no such units) from the message's
// mapped values: the lookup's translation where the lookup knows the value,
// the value as received otherwise. Events whose echo code is "U" leave the
// rows to the database's own procedure (EditAB_SCU). Does nothing once the
// message has failed; a failure is reported as "Edit_SpecialCareUnit".
void Edit_SpecialCareUnit(MessageContext& ctx);

} // namespace ovhl7
