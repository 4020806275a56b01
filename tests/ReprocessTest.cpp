// Sending failed messages again from the logs with hl7send --from-log: a
// message that failed with a critical error is found in the error file and
// processed on the second pass; --dry-run lists it and changes nothing.

#include "support/ServiceProcess.h"
#include "support/SqliteRows.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using namespace ovhl7::test;

namespace {

QByteArray message(const QByteArray& controlId)
{
    // The control id is used again as the patient's chart number, so each message can be told
    // apart in the logs and in hl7send's listing.
    return "MSH|^~\\&|REG|GENHOSP|OVHL7|ORVANE|20261212093000||ADT^A01|" + controlId +
           "|P|2.3\rEVN|A01|20261212093000\rPID|1||" + controlId + "^^^GENHOSP^MR||DOE^JANE\r";
}

// The first passes' outcome lines, in order.
QList<QByteArray> outcomeLines(const QByteArray& log)
{
    QList<QByteArray> lines;
    for (const QByteArray& line : log.split('\n')) {
        const QByteArray l = line.trimmed();
        // An outcome line is recognised by its database suffix after trimming; all other log lines
        // are skipped, and the order of the log is kept.
        if (l.endsWith("   on DataBase(ORVANE)"))
            lines.append(l);
    }
    return lines;
}

class ReprocessTest : public ::testing::Test
{
  protected:
    // start returns error text, so an empty string means the service came up with this
    // configuration.
    void SetUp() override { ASSERT_EQ(service.start("Database1=ORVANE\r\nQuote=Y\r\n"), ""); }
    void TearDown() override
    {
        // Stopping only a running service keeps a failed start from adding a second failure.
        if (service.running()) {
            EXPECT_TRUE(service.stop());
        }
    }

    void rename(const char* from, const char* to)
    {
        QString error;
        // Works directly on the service's SQLite file and reports through error, which must stay
        // empty. Moving hl7_tempimport away is what makes processing fail with a critical error.
        sqliteRows(service.databaseFile("ORVANE"),
                   QStringLiteral("alter table %1 rename to %2").arg(from, to), {}, &error);
        ASSERT_EQ(error, "");
    }

    QString logFile(const QString& pattern) const
    {
        const QDir logs(service.path("LogData"));
        const QStringList files = logs.entryList({pattern}, QDir::Files);
        // Only the first file matching the pattern is used; an empty path means there is none, and
        // the test asserts on that.
        return files.isEmpty() ? QString() : logs.filePath(files.first());
    }

    QStringList to() const { return {"--port", QString::number(service.port())}; }

    ServiceProcess service;
};

TEST_F(ReprocessTest, CriticalErrorFromErrorFileIsProcessedOnSecondPass)
{
    // The first message fails while the import table is away; the second
    // goes through as usual.
    rename("hl7_tempimport", "hl7_tempimport_away");
    ASSERT_EQ(sendWithHl7send(service.port(), {message("FAIL1")}, true, service.home()).error, "");
    rename("hl7_tempimport_away", "hl7_tempimport");
    ASSERT_EQ(sendWithHl7send(service.port(), {message("GOOD1")}, true, service.home()).error, "");
    // Waits for two outcome lines so that both messages have been processed before the log is
    // read.
    ASSERT_TRUE(service.waitForLog("   on DataBase(ORVANE)", 2));
    const QList<QByteArray> before = outcomeLines(service.dailyLog());
    ASSERT_EQ(before.size(), 2);
    ASSERT_TRUE(before[0].startsWith("Critical Error: A01")) << before[0].data();
    ASSERT_FALSE(before[1].startsWith("Critical Error")) << before[1].data();

    const QString errorFile = logFile("Error*.LOG");
    ASSERT_FALSE(errorFile.isEmpty());

    // The dry run lists the failed message, and only it; nothing is sent
    // (not even a connection: the log stays as it was once both senders'
    // connections were closed).
    ASSERT_TRUE(service.waitForLog("Listening...connection was dropped on ", 2));
    const QByteArray logBefore = service.dailyLog();
    const SenderRun dry = hl7send(to() << "--from-log" << errorFile << "--dry-run");
    EXPECT_EQ(dry.exitCode, 0) << dry.out.data();
    EXPECT_TRUE(dry.out.contains("[1/1] ")) << dry.out.data();
    EXPECT_TRUE(dry.out.contains("Critical Error  ADT^A01  control id FAIL1")) << dry.out.data();
    EXPECT_FALSE(dry.out.contains("GOOD1"));
    EXPECT_TRUE(dry.out.contains("1 messages would be sent (dry run: nothing sent)"));
    // Same size and same bytes show the dry run opened no connection, since even a connection
    // alone would be logged.
    EXPECT_EQ(service.dailyLog().size(), logBefore.size());
    EXPECT_TRUE(service.dailyLog() == logBefore);

    // From the daily log too: only the critical error by default, both
    // with --all.
    const SenderRun dailyDry = hl7send(to() << "--from-log" << logFile("OVHL7_*.LOG") << "--dry-run"
                                            << "--all");
    EXPECT_TRUE(dailyDry.out.contains("control id FAIL1")) << dailyDry.out.data();
    EXPECT_TRUE(dailyDry.out.contains("control id GOOD1")) << dailyDry.out.data();
    EXPECT_TRUE(dailyDry.out.contains("2 messages would be sent")) << dailyDry.out.data();

    // The second pass.
    const SenderRun again = hl7send(to() << "--from-log" << errorFile << "--outcome"
                                         << "Critical Error");
    EXPECT_EQ(again.exitCode, 0) << again.out.data();
    EXPECT_TRUE(again.out.contains("control id FAIL1: acknowledged AA")) << again.out.data();
    EXPECT_TRUE(again.out.contains("Sent 1 of 1 messages; 1 acknowledged with AA"))
        << again.out.data();
    ASSERT_TRUE(service.waitForLog("   on DataBase(ORVANE)", 3));
    const QList<QByteArray> after = outcomeLines(service.dailyLog());
    ASSERT_EQ(after.size(), 3);
    // The comparison is exact: the retried message's outcome line must match GOOD1's line
    // character for character.
    EXPECT_EQ(after[2], before[1]) << "the failed message ends like the good one did";
    EXPECT_FALSE(after[2].startsWith("Critical Error")) << after[2].data();
}

TEST_F(ReprocessTest, SinceLeavesOutEarlierMessages)
{
    rename("hl7_tempimport", "hl7_tempimport_away");
    ASSERT_EQ(sendWithHl7send(service.port(), {message("OLD1")}, true, service.home()).error, "");
    rename("hl7_tempimport_away", "hl7_tempimport");
    ASSERT_TRUE(service.waitForLog("Critical Error: A01"));
    const QString errorFile = logFile("Error*.LOG");
    // A start date far in the future leaves nothing to send.
    const SenderRun later = hl7send(to() << "--from-log" << errorFile << "--dry-run"
                                         << "--since"
                                         << "2999/01/01 00:00");
    EXPECT_TRUE(later.out.contains("0 messages would be sent")) << later.out.data();
    // An ISO date with a "T" is also accepted for --since, and the earlier bound includes the
    // message.
    const SenderRun earlier = hl7send(to() << "--from-log" << errorFile << "--dry-run"
                                           << "--since"
                                           << "2000-01-01T00:00:00");
    EXPECT_TRUE(earlier.out.contains("1 messages would be sent")) << earlier.out.data();
    const SenderRun bad = hl7send(to() << "--from-log" << errorFile << "--since"
                                       << "yesterday");
    // Text that is not a date stops hl7send with exit code 2.
    EXPECT_EQ(bad.exitCode, 2);
}

} // namespace
