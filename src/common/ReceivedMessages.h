#pragma once

#include <QDateTime>
#include <QString>

namespace ovhl7 {

class Connection;

// What makes a message the same as one received before: its sender (MSH-3,
// MSH-4), its control id (MSH-10) and its whole text. A sender that reuses a
// control id for other content sends a new message.
struct ReceivedMessage
{
    ReceivedMessage(QString sender, QString controlId, const QString& text);

    QString sender;
    QString controlId;
    QString digest; // of the text, worked out once
};

// The record of applied messages in the abstracting database (the table
// HL7_ReceivedMessage of the embedded databases), by which a message resent
// after a failure between its commit and its acknowledgement is recognised.
// Both run inside the message's transaction; both throw OvError.

// When the same message was first received within the last `days` days
// before now: its time ("YYYY/MM/DD HH:MM:SS"), or an empty text.
QString firstReceived(Connection& connection, const ReceivedMessage& message, const QDateTime& now,
                      int days);

// Records the message as received now.
void recordReceived(Connection& connection, const ReceivedMessage& message, const QDateTime& now);

// The table, created when the database does not have it yet (a database made
// before the record existed).
void ensureReceivedMessageTable(Connection& connection);

} // namespace ovhl7
