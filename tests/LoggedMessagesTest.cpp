// Reading messages back from the interface's own log files, as
// hl7send --from-log does: which entries are messages, where each one ends,
// and what its outcome was.

#include "common/LoggedMessages.h"

#include <gtest/gtest.h>

using namespace ovhl7;

namespace {

const QByteArray M1 = "MSH|^~\\&|A|B|C|D|20261212093000||ADT^A01|ONE|P|2.3\rEVN|A01\r";
const QByteArray M2 = "MSH|^~\\&|A|B|C|D|20261212093000||ADT^A03|TWO|P|2.3\rEVN|A03\r";

QByteArray arrival(const char* time, const QByteArray& data)
{
    return QByteArray("\r\n") + time + "  TCP Connection: Data Arrival\r\n" + data + "\r\n";
}

TEST(LoggedMessagesTest, ActivityFileGivesEveryMessageWithItsFirstOutcome)
{
    const QByteArray log =
        "\r\nHL7 Start at: 2026/12/13 08:00:00\r\n\r\nConnected on 2026/12/13 08:00:01\r\n" +
        arrival("2026/12/13 08:00:02", "\x0b" + M1 + "\x1c\r") +
        "Error: Missing chart number.\r\nNot processed: A01   on DataBase(ORVANE)\r\n" +
        arrival("2026/12/13 08:00:03", M2) +
        "DoInsertData\r\nEXE : ovhl7\rDescription : Critical Error: x -- y\r\n" +
        "Critical Error: A03   on DataBase(ORVANE)\r\nProcessed: A03   on Test "
        "DataBase(TEST)\r\n";
    const QList<LoggedMessage> m = readLoggedMessages(log);
    ASSERT_EQ(m.size(), 2);
    EXPECT_EQ(m[0].message, M1);
    EXPECT_EQ(m[0].outcome, "Not Processed");
    EXPECT_EQ(m[0].arrival, QDateTime(QDate(2026, 12, 13), QTime(8, 0, 2)));
    EXPECT_EQ(m[1].message, M2);
    EXPECT_EQ(m[1].outcome, "Critical Error");
}

// A framed message ends at its end block, even when its segments end with
// CR LF; data without a message (noise) is no message.
TEST(LoggedMessagesTest, FramedDataEndsAtItsEndBlock)
{
    QByteArray crlf = M1;
    crlf.replace("\r", "\r\n");
    const QByteArray log = arrival("2026/12/13 08:00:02", "\x0b" + crlf + "\x1c\r") +
                           "Processed: A01   on DataBase(ORVANE)\r\n" +
                           arrival("2026/12/13 08:00:03", "GET / HTTP/1.0") +
                           "Not processed: A01   on DataBase(ORVANE)\r\n";
    const QList<LoggedMessage> m = readLoggedMessages(log);
    ASSERT_EQ(m.size(), 1);
    EXPECT_TRUE(m[0].message.startsWith("MSH|"));
    EXPECT_TRUE(m[0].message.contains("EVN|A01"));
    EXPECT_EQ(m[0].outcome, "Processed");
}

TEST(LoggedMessagesTest, ErrorFileLeavesOutRepeatsExcerptsAndNonMessages)
{
    auto entry = [](const char* time, const QByteArray& data) {
        return QByteArray("Time:") + time + "\r\n" + data + "\r\nLogMessage\r\nEXE : ovhl7\r\n";
    };
    const QByteArray errors =
        entry("2026/12/13 08:00:02", "\x0b" + M1 + "\x1c\r") +
        entry("2026/12/13 08:00:02", "\x0b" + M1 + "\x1c\r") + // a second report on it
        entry("2026/12/13 08:00:03", "") +                     // before any message
        entry("2026/12/13 08:00:04", "\x0bMSH|^~\\&|A|B|" + QByteArray(30, 'x') + "...") +
        entry("2026/12/13 08:00:05", M2.left(20) + "\r\n[the first 20 of 80 characters]") +
        entry("2026/12/13 08:00:06", M2);
    const QList<LoggedMessage> m = readLoggedMessages(errors);
    ASSERT_EQ(m.size(), 2);
    EXPECT_EQ(m[0].message, M1);
    EXPECT_EQ(m[0].outcome, "Critical Error");
    EXPECT_EQ(m[1].message, M2);
    EXPECT_EQ(m[1].arrival, QDateTime(QDate(2026, 12, 13), QTime(8, 0, 6)));
}

} // namespace
