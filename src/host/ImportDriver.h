#pragma once

#include "host/ImportOutcome.h"

#include <QString>

namespace ovhl7 {

class ConnectionPool;
struct MessageContext;
struct MessageHeader;

// Runs one message from end to end: chooses its database (routing by
// "HL7_CheckDatabase" when a second database is configured without test
// mode), opens the shared connection, parses, validates and applies the
// message, reports the outcome on screen, in the log file and in the
// database log, and with Test "Y" repeats the work on Database2.
// Terminate means the message's database could not be opened: the message
// must not be acknowledged, so that the sender sends it again. header is the
// message's own, read once by the caller.
ImportOutcome DoImport(MessageContext& ctx, const MessageHeader& header, const QString& message);

// The same, opening the message's connections through the pool: the
// connections of the last message, when kept, serve this one.
ImportOutcome DoImport(MessageContext& ctx, const MessageHeader& header, const QString& message,
                       ConnectionPool& pool);

// Parses, validates, dispatches and finishes one message on ctx.connection.
// logFlag "Y" writes the received data to the log file.
void DoInsertData(MessageContext& ctx, const MessageHeader& header, const QString& message,
                  const QString& logFlag);

// Opens and releases a connection to Database1 (and Database2 when set) and
// logs the result; true when every configured database opened.
bool TestConnections(MessageContext& ctx);

} // namespace ovhl7
