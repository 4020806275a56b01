#pragma once

namespace ovhl7 {

struct MessageContext;

// The providers of the current abstract from the mapping: a doctor field
// ("...Phy...", "...Doctor...") finds or adds the provider of its type (the
// first provider of an abstract is the most responsible one); other fields
// address the provider by occurrence. Lookup only; guarded; failures
// reported as "Edit_Provider".
void Edit_Provider(MessageContext& ctx);

} // namespace ovhl7
