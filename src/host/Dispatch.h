#pragma once

#include <QString>

namespace ovhl7 {

struct MessageContext;

// An event handler: works from the message keys and import rows of the
// context and returns the message's result text (empty on success).
using EventHandler = QString (*)(MessageContext&);

// Runs the dispatcher of the care programme that CareType selects
// (P pull lists, R rehabilitation, M mental health, L CRS, N outpatients
// without abstract, K continuing care, anything else acute and ambulatory
// abstracts). Does nothing when CriticalText is set.
void dispatchByCareType(MessageContext& ctx);

// The dispatchers: each does nothing when ResultText is already set, and
// otherwise sets ResultText to its handler's text or its own refusal.
void DoInsertData_AB(MessageContext& ctx);            // abstracts and client index
void DoInsertData_AB_Outpatient(MessageContext& ctx); // care type N
void DoInsertData_CC(MessageContext& ctx);
void DoInsertData_RH(MessageContext& ctx);
void DoInsertData_MH(MessageContext& ctx);
void DoInsertData_CRS(MessageContext& ctx);
void DoInsertData_PL(MessageContext& ctx);

// "Error: Unknown event."
QString unknownEventText();

} // namespace ovhl7
