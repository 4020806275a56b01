#pragma once

#include <QString>

namespace ovhl7 {

struct MessageContext;

// The message log kept in the abstracting database. LogMessage opens the
// message's entry (LogID); notes and the outcome are recorded against it.
// Texts are cut to what the log columns hold: 22 characters of arrival
// time, 7000 of message, 900 of notes, 30 of process flag.

// "HL7_LogMessage": records the message with its keys and sets LogID. On
// failure (reported as "LogMessage") LogID stays empty.
void LogMessage(MessageContext& ctx);

// "HL7_LogNotes": notes on the message's entry. Nothing is recorded while
// the message has no entry (LogID empty). Failures: "LogNotes".
void LogNotes(MessageContext& ctx, const QString& notes);

// "HL7_LogProcessed": the outcome ("Processed", "Not Processed", "Critical
// Error") with the patient and abstract of the message. Nothing is recorded
// while LogID is empty. It never reports a failure of its own: it is how
// the critical-error report itself records an outcome.
void LogProcessed(MessageContext& ctx, const QString& notes, const QString& processFlag);

// "HL7_FinalTask": lets the database finish its work on the message, told
// where "ERROR" is in the result (errorPosition, 0 = the message succeeded),
// and returns the text it gives back, untrimmed. A null text is a failure
// (reported as "FinalTask"); the result is then empty.
QString FinalTask(MessageContext& ctx, qint32 errorPosition);

// The 1-based position of "ERROR" in resultText, ignoring case; 0 when the
// text holds no error (empty, or warnings only).
qint32 errorPosition(const QString& resultText);

} // namespace ovhl7
