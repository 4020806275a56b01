#pragma once

namespace ovhl7 {

struct MessageContext;

// Start of a message: the keys, the abstract state, ResultText, CriticalText
// and LogID become empty. Event and the delimiters are kept.
void ClearVariables(MessageContext& ctx);

// The keys and the abstract state only; ResultText, CriticalText and LogID
// are kept (used when a message is processed a second time under other keys).
void ClearVariablesKeys(MessageContext& ctx);

} // namespace ovhl7
