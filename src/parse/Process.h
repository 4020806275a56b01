#pragma once

#include <QString>

namespace ovhl7 {

struct MessageContext;
struct MessageHeader;

// Parses one received message (framing removed) on the shared connection of
// ctx: checks MSH and EVN, looks the event up in the database's event table,
// replaces the import rows with one row per value of every known segment,
// has the database extract the message keys, logs the message (log file when
// logFlag is "Y", database log) and checks the keys. header is the message's
// own, read once before (readMessageHeader); ctx.delimiters become its
// separators.
// Every problem is a line of ctx.ResultText (ended by CR LF); a rejected
// header or event leaves the previous message's import rows in place.
void Process(MessageContext& ctx, const MessageHeader& header, const QString& text,
             const QString& logFlag);

} // namespace ovhl7
