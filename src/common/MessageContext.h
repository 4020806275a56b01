#pragma once

#include "common/CTable.h"
#include "common/Delimiters.h"
#include "common/MessageKeys.h"
#include "common/Session.h"
#include "db/OvError.h"

#include <QString>
#include <memory>

namespace ovhl7 {

class Connection;

// Everything one message carries through the interface, passed by reference
// to every procedure that works on it. The controller keeps one instance for
// the whole run and clears it at the start of each message (ClearVariables),
// so what survives between messages (Event, the delimiters, LogID of the last
// message until the next one starts) behaves as operators expect.
struct MessageContext
{
    explicit MessageContext(Session& s) : session(s) {}
    MessageContext(const MessageContext&) = delete;
    MessageContext& operator=(const MessageContext&) = delete;

    Session& session;

    MessageKeys keys;
    QString ResultText;   // empty = success; contains "ERROR" (any case) = not processed
    QString CriticalText; // set by the critical-error report; message has failed
    QString LogID;        // the message's entry in the database log
    // The last critical-error report, as recorded against LogID: recorded
    // again when the message's work is rolled back.
    QString CriticalNotes;
    // Why the database connection was lost during the message (empty while
    // it holds): nothing of the message can then be recorded.
    QString DatabaseLost;

    // Abstract state of the message.
    qint32 AbstractID = -1;
    qint32 History = 0;
    qint32 PatientID = -1;

    // Set by the parser; kept from one message to the next when a new
    // message does not set them (e.g. a rejected first line).
    QString Event;
    QString SpecialEcho;
    Delimiters delimiters;

    QString ArrivalTime; // "YYYY/MM/DD HH:MM:SS" of the last data arrival
    QString MessageText; // the complete message handed to the import driver

    // Shared database connection of the current pass (not owned) and the
    // database it is on; the mapped-table list of the current pass.
    Connection* connection = nullptr;
    QString currentDatabase;
    std::unique_ptr<CTable> table;
};

// The shared connection of the current pass; failing as a command on a
// closed connection does when there is none.
inline Connection& sharedConnection(MessageContext& ctx)
{
    if (!ctx.connection)
        throw Errors::connectionClosed();
    return *ctx.connection;
}

// A result text that holds "ERROR" (any case) marks a message not processed.
inline bool isErrorResult(const QString& resultText)
{
    return resultText.contains(QLatin1String("ERROR"), Qt::CaseInsensitive);
}

// The error guard of data-changing calls: once a message has failed
// (ResultText holds "ERROR", or CriticalText is set) they skip.
inline bool guardBlocks(const MessageContext& ctx)
{
    return isErrorResult(ctx.ResultText) || !ctx.CriticalText.isEmpty();
}

} // namespace ovhl7
