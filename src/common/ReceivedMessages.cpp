#include "common/ReceivedMessages.h"

#include "common/Sha256.h"
#include "common/Stamps.h"
#include "db/Connection.h"
#include "db/Sql.h"

namespace ovhl7 {

namespace {

const QString StampFormat = QStringLiteral("yyyy/MM/dd hh:mm:ss");

// The record's columns (a server refuses longer values). Cut values still
// tell messages apart: the digest is of the whole text, header included.
constexpr qsizetype SenderLength = 400;
constexpr qsizetype ControlIdLength = 200;

// The text by its SHA-256 digest: the record stays small whatever the
// message.
QString digestOf(const QString& text)
{
    return QString::fromLatin1(sha256(text.toUtf8()).toHex());
}

} // namespace

ReceivedMessage::ReceivedMessage(QString sender, QString controlId, const QString& text)
    : sender(std::move(sender)), controlId(std::move(controlId)), digest(digestOf(text))
{
}

QString firstReceived(Connection& connection, const ReceivedMessage& message, const QDateTime& now,
                      int days)
{
    // The stamps sort as text in time order.
    const QVariant first = sqlScalar(
        connection,
        QStringLiteral("select min(ReceivedAt) from HL7_ReceivedMessage where Sender = ? and "
                       "ControlID = ? and Digest = ? and ReceivedAt >= ?"),
        {message.sender.left(SenderLength), message.controlId.left(ControlIdLength), message.digest,
         formatStamp(now.addDays(-days), StampFormat)});
    return first.isNull() ? QString() : first.toString();
}

void recordReceived(Connection& connection, const ReceivedMessage& message, const QDateTime& now)
{
    sqlExecute(connection,
               QStringLiteral("insert into HL7_ReceivedMessage (Sender, ControlID, Digest, "
                              "ReceivedAt) values (?, ?, ?, ?)"),
               {message.sender.left(SenderLength), message.controlId.left(ControlIdLength),
                message.digest, formatStamp(now, StampFormat)});
}

void ensureReceivedMessageTable(Connection& connection)
{
    sqlExecute(connection, QStringLiteral("create table if not exists HL7_ReceivedMessage ("
                                          "Sender varchar(400), ControlID varchar(200), "
                                          "Digest varchar(64), ReceivedAt varchar(19))"));
    sqlExecute(connection, QStringLiteral("create index if not exists ix_receivedmessage_id on "
                                          "HL7_ReceivedMessage (ControlID, Sender)"));
}

} // namespace ovhl7
