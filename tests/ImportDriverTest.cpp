#include "host/ImportDriver.h"

#include "common/ClearVariables.h"
#include "common/DatabaseSetup.h"
#include "db/Recordset.h"
#include "db/Sql.h"
#include "parse/MessageHeader.h"
#include "refdb/ReferenceSchema.h"
#include "support/CaseNames.h"
#include "support/ProgramFolder.h"
#include "support/TestDatabase.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace ovhl7;
using ovhl7::test::ProgramFolder;

namespace {

using ovhl7::test::CaseName;
using ovhl7::test::PrintTo;

// A PV1 segment of the demo site's acute institution with the admit (PV1-44)
// and discharge (PV1-45) time stamps.
QString pv1(const QString& admit, const QString& discharge = {})
{
    QStringList f(46);
    f[0] = "PV1";
    f[1] = "1";
    f[2] = "I";
    f[3] = "W1^101^A^GENHOSP";
    f[19] = "E123";
    f[44] = admit;
    f[45] = discharge;
    return f.join('|');
}

QString message(const QString& type, const QString& evn, const QString& pid, const QString& pv1Line,
                const QString& processing = "P")
{
    return QStringList{"MSH|^~\\&|REG|GENHOSP|OVHL7|ORVANE|20261212093000||" + type + "|CTRL1|" +
                           processing + "|2.3",
                       "EVN|" + evn + "|20261212093000", pid, pv1Line}
        .join('\r');
}

const QString Pid = "PID|1||C100^^^GENHOSP^MR||DOE^JANE||19700101|F";

struct Outcome
{
    QString processFlag;
    QString notes;
};

class ImportDriverTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Settings& s = folder.session.settings;
        s.Provider = "SQLite";
        s.Database1 = "ORVANE";
    }

    ImportOutcome run(const QString& text)
    {
        ClearVariables(folder.ctx); // as the listener does for every message
        folder.ctx.MessageText = text;
        folder.session.receiveBuffer = text;
        folder.ctx.ArrivalTime = logStamp(folder.clock.now());
        header = readMessageHeader(text, folder.ctx.delimiters);
        return DoImport(folder.ctx, header, text);
    }

    QString logFile() const { return folder.read("LogData/OVHL7_20261212.LOG"); }

    // Rows of the database's message log, oldest first.
    QVector<Outcome> messageLog(const QString& database = "ORVANE")
    {
        Connection c;
        vdb v = databaseVdb(folder.session, database);
        EXPECT_TRUE(v.Connected(c)) << v.lastError().toStdString();
        Recordset rs =
            Recordset::query(c, "select ProcessFlag, HL7Notes from HL7_MessageLog order by LogID");
        QVector<Outcome> rows;
        for (; !rs.eof(); rs.MoveNext())
            rows.append({rs.field("ProcessFlag").toString(), rs.field("HL7Notes").toString()});
        return rows;
    }

    ProgramFolder folder;
    MessageHeader header;
};

struct RejectCase
{
    const char* name;
    QString text;
    QString errorLine;
    QString outcomeLine;
    bool logged; // past the header checks: recorded in the message log
};

class ImportDriverRejectTest : public ImportDriverTest,
                               public ::testing::WithParamInterface<RejectCase>
{
};

TEST_P(ImportDriverRejectTest, ReportsEveryOutcomeAndIsAcknowledged)
{
    const RejectCase& c = GetParam();
    QSignalSpy screen(&folder.session, &Session::logAppended);

    EXPECT_EQ(run(c.text), ImportOutcome::Acknowledge);

    EXPECT_TRUE(folder.ctx.ResultText.contains(c.errorLine)) << folder.ctx.ResultText.toStdString();
    EXPECT_TRUE(logFile().contains(c.errorLine));
    EXPECT_TRUE(logFile().contains(c.outcomeLine + "\r\n")) << logFile().toStdString();
    QStringList shown;
    for (const QList<QVariant>& args : screen)
        shown << args.at(0).toString();
    EXPECT_TRUE(shown.join("").contains("Not Processed" + c.outcomeLine.mid(13)));

    const QVector<Outcome> log = messageLog();
    if (c.logged) {
        ASSERT_EQ(log.size(), 1);
        EXPECT_EQ(log[0].processFlag, "Not Processed");
        EXPECT_TRUE(log[0].notes.contains(c.errorLine)) << log[0].notes.toStdString();
    } else {
        EXPECT_TRUE(log.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ImportDriverRejectTest,
    ::testing::Values(
        RejectCase{"ShortHeader", "MSH|^~\\&|REG|GENHOSP\rEVN|A01\r",
                   "Error: The first line isn't MSH or doesn't have enough information. ",
                   "Not processed:    on DataBase(ORVANE)", false},
        RejectCase{"EventsDiffer", message("ADT^A01", "A02", Pid, pv1("202612120915")),
                   "Error: Event in MSH(A01) and EVN(A02) are different. ",
                   "Not processed: A01   on DataBase(ORVANE)", false},
        RejectCase{"UnknownEvent", message("ADT^X40", "X40", Pid, pv1("202612120915")),
                   "Error: Unknown Event(X40).", "Not processed: X40   on DataBase(ORVANE)", false},
        RejectCase{"MissingChartNumber",
                   message("ADT^A01", "A01", "PID|1||||DOE^JANE", pv1("202612120915")),
                   "Error: Missing chart number.", "Not processed: A01   on DataBase(ORVANE)",
                   true},
        RejectCase{"DischargeBeforeAdmission",
                   message("ADT^A03", "A03", Pid, pv1("202612120915", "202612111000")),
                   "Error: DischargeDateTime(2026-12-11 10:00) is less than "
                   "AdmitDateTime(2026-12-12 09:15).",
                   "Not processed: A03   on DataBase(ORVANE)", true},
        // A valid registration goes all the way to dispatch, which refuses
        // it for an inpatient institution.
        RejectCase{"RegistrationRefusedByDispatch",
                   message("ADT^A04", "A04", Pid, pv1("202612120915")),
                   "Error: A04 is reserved for Day Surgery or Emergency.",
                   "Not processed: A04   on DataBase(ORVANE)", true}),
    CaseName());

TEST_F(ImportDriverTest, RawMessageAndHeaderReachTheLogAndTheAcknowledgementHeader)
{
    run(message("ADT^A01", "A01", Pid, pv1("202612120915")));
    EXPECT_TRUE(logFile().contains("EVN|A01|20261212093000"));
    EXPECT_EQ(header.msh.MessageControlID, "CTRL1");
    EXPECT_EQ(header.msh.SendingApplication, "REG");
    EXPECT_EQ(folder.ctx.delimiters.component, "^");
    EXPECT_EQ(folder.ctx.keys.ChartNumber, "C100");
    EXPECT_EQ(folder.ctx.keys.CareType, "A");
}

TEST_F(ImportDriverTest, TestModeGivesTwoOutcomeLines)
{
    folder.session.settings.Database2 = "TRAINING";
    folder.session.settings.Test = "Y";
    run(message("ADT^A01", "A01", Pid, pv1("202612120915")));
    EXPECT_TRUE(logFile().contains("Processed: A01   on DataBase(ORVANE)\r\n"));
    EXPECT_TRUE(logFile().contains("Processed: A01   on Test DataBase(TRAINING)\r\n"));
    EXPECT_EQ(messageLog("ORVANE").size(), 1);
    EXPECT_EQ(messageLog("TRAINING").size(), 1);
}

TEST_F(ImportDriverTest, RoutingSendsTrainingMessagesToTheSecondDatabase)
{
    folder.session.settings.Database2 = "TRAINING";
    folder.session.settings.Test = "N";
    run(message("ADT^A01", "A01", Pid, pv1("202612120915"), "T"));
    run(message("ADT^A01", "A01", Pid, pv1("202612120915"), "P"));
    EXPECT_TRUE(logFile().contains("Processed: A01   on DataBase(TRAINING)\r\n"));
    EXPECT_TRUE(logFile().contains("Processed: A01   on DataBase(ORVANE)\r\n"));
    EXPECT_EQ(messageLog("ORVANE").size(), 1);
    EXPECT_EQ(messageLog("TRAINING").size(), 1);
}

// A database that cannot be reached while a message is processed stops the
// program without acknowledging the message.
TEST_F(ImportDriverTest, UnreachableDatabaseTerminates)
{
    folder.session.settings.Provider = "PostgreSQL";
    folder.session.settings.SQLServer = "127.0.0.1:1";
    EXPECT_EQ(run(message("ADT^A01", "A01", Pid, pv1("202612120915"))), ImportOutcome::Terminate);
    const QString log = logFile();
    EXPECT_TRUE(log.contains("Fail to connect database: ORVANE\r\nNot Processed.\r\nHL7 will "
                             "terminate.\r\n"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("Closing from DoImport...ErrHandler 2026/12/12 09:30:05"));
    // The driver's reason goes with it, in the report and after the lines.
    EXPECT_TRUE(folder.ctx.CriticalText.startsWith(
        "Critical Error: DoImport(Fail to connect database: ORVANE) -- Fail to connect "
        "database: ORVANE (connection to server"))
        << folder.ctx.CriticalText.toStdString();
    EXPECT_TRUE(log.contains("HL7 will terminate.\r\nReason: connection to server"));
    EXPECT_TRUE(folder.read("LogData/Error20261212.LOG").contains("Connection refused"));
}

TEST_F(ImportDriverTest, TestConnectionsLogsItsResult)
{
    EXPECT_TRUE(TestConnections(folder.ctx));
    folder.session.settings.Provider = "PostgreSQL";
    folder.session.settings.SQLServer = "127.0.0.1:1";
    EXPECT_FALSE(TestConnections(folder.ctx));
    const QString log = logFile();
    EXPECT_TRUE(log.contains(
        "\r\nHL7 succeeded to connect Server:, Database: ORVANE    at 2026/12/12 09:30:05\r\n"));
    EXPECT_TRUE(log.contains("\r\nHL7 failed to connect Server:127.0.0.1:1, Database: ORVANE    "
                             "at 2026/12/12 09:30:05\r\n"));
}

// A fault inside a pass ends as "Critical Error", on screen, in the log
// file and in the message log.
TEST_F(ImportDriverTest, FaultDuringTheMessageIsACriticalError)
{
    run(message("ADT^A01", "A01", Pid, pv1("202612120915"))); // creates the database
    {
        Connection c;
        vdb v = databaseVdb(folder.session, "ORVANE");
        ASSERT_TRUE(v.Connected(c));
        sqlExecute(c, "drop table HL7_MapTable");
    }
    run(message("ADT^A01", "A01", Pid, pv1("202612120916"))); // another message
    EXPECT_TRUE(folder.ctx.CriticalText.startsWith("Critical Error: GetMapToTable -- "))
        << folder.ctx.CriticalText.toStdString();
    EXPECT_TRUE(logFile().contains("Critical Error: A01   on DataBase(ORVANE)\r\n"));
    const QVector<Outcome> log = messageLog();
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[1].processFlag, "Critical Error");
}

// The work of a message that ends in a critical error is undone; the message
// and its outcome are still in the log.
TEST_F(ImportDriverTest, CriticalErrorLeavesNothingOfTheMessageButItsLogEntry)
{
    run(message("ADT^A01", "A01", Pid, pv1("202612120915"))); // creates the database
    Connection c;
    vdb v = databaseVdb(folder.session, "ORVANE");
    ASSERT_TRUE(v.Connected(c));
    sqlExecute(c, "drop table HL7_MapTable"); // fails the message after its rows are written
    const QString other = "PID|1||C200^^^GENHOSP^MR||ROE^RICHARD||19600101|M";
    EXPECT_EQ(run(message("ADT^A01", "A01", other, pv1("202612120915"))),
              ImportOutcome::Acknowledge);
    ASSERT_FALSE(folder.ctx.CriticalText.isEmpty());
    EXPECT_EQ(sqlScalar(c, "select count(*) from hl7_tempimport where Data = 'C200'").toInt(), 0)
        << "the failed message's import rows are rolled back";
    const QVector<Outcome> log = messageLog();
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[1].processFlag, "Critical Error");
    EXPECT_TRUE(sqlScalar(c, "select HL7Transaction from HL7_MessageLog order by LogID desc")
                    .toString()
                    .contains("C200"));
    EXPECT_TRUE(sqlScalar(c, "select ProcessNotes from HL7_MessageLog order by LogID desc")
                    .toString()
                    .contains("GetMapToTable"))
        << "the report is recorded again with the message";
}

// A refused header names no event in its outcome line, whatever the
// previous message was.
TEST_F(ImportDriverTest, RefusedHeaderAfterAnotherMessageNamesNoEvent)
{
    run(message("ADT^A03", "A03", Pid, pv1("202612120915", "202612121000")));
    run("MSH|^~\\&|REG|GENHOSP\rEVN|A01\r");
    EXPECT_TRUE(logFile().endsWith("Not processed:    on DataBase(ORVANE)\r\n"))
        << logFile().toStdString();
}

// The server connection lost in the middle of a message is the failure of a
// database that cannot be opened: no acknowledgement, the program stops, and
// nothing of the message is left in the database.
TEST_F(ImportDriverTest, ConnectionLostDuringTheMessageTerminatesAndRecordsNothing)
{
    test::TestDatabase pg(Backend::PostgreSQL, referenceSchema());
    OVHL7_REQUIRE_DATABASE(pg);
    pg.useAsDatabase1(folder.session.settings);
    // Reading the mapped tables ends the reading session, as a server
    // shutdown would.
    sqlExecute(pg.connection(), "drop table HL7_MapTable");
    sqlExecute(pg.connection(),
               "create view HL7_MapTable as select cast('x' as varchar(50)) as MapToTable, "
               "cast(1 as smallint) as ProcessOrder where pg_terminate_backend(pg_backend_pid())");

    EXPECT_EQ(run(message("ADT^A01", "A01", Pid, pv1("202612120915"))), ImportOutcome::Terminate);
    EXPECT_TRUE(logFile().contains("Fail to connect database: " + pg.name() +
                                   "\r\nNot Processed.\r\nHL7 will terminate.\r\n"))
        << logFile().toStdString();
    EXPECT_EQ(sqlScalar(pg.connection(), "select count(*) from HL7_MessageLog").toInt(), 0);
    EXPECT_EQ(sqlScalar(pg.connection(), "select count(*) from hl7_tempimport").toInt(), 0);
}

// The server goes away at a step whose own failure handling would let the
// message carry on (the duplicate check, recording the outcome): still no
// acknowledgement, the stop path, and nothing of the message recorded.
struct LostServerCase
{
    const char* name;
    QStringList statements; // make the session end at that step
};

class ImportDriverLostServerTest : public ImportDriverTest,
                                   public ::testing::WithParamInterface<LostServerCase>
{
};

TEST_P(ImportDriverLostServerTest, TerminatesAndRecordsNothing)
{
    test::TestDatabase pg(Backend::PostgreSQL, referenceSchema());
    OVHL7_REQUIRE_DATABASE(pg);
    pg.useAsDatabase1(folder.session.settings);
    for (const QString& sql : GetParam().statements)
        sqlExecute(pg.connection(), sql);

    EXPECT_EQ(run(message("ADT^A01", "A01", Pid, pv1("202612120915"))), ImportOutcome::Terminate);
    EXPECT_TRUE(logFile().contains("Fail to connect database: " + pg.name() +
                                   "\r\nNot Processed.\r\nHL7 will terminate.\r\n"))
        << logFile().toStdString();
    EXPECT_EQ(sqlScalar(pg.connection(), "select count(*) from HL7_MessageLog").toInt(), 0);
    EXPECT_EQ(sqlScalar(pg.connection(), "select count(*) from hl7_tempimport").toInt(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ImportDriverLostServerTest,
    ::testing::Values(
        // Reading the record of received messages ends the session.
        LostServerCase{"DuplicateCheck",
                       {"drop table HL7_ReceivedMessage",
                        "create view HL7_ReceivedMessage as with s as materialized (select "
                        "cast(pg_terminate_backend(pg_backend_pid()) as text) as t) select "
                        "cast(t as varchar(400)) as Sender, cast(t as varchar(200)) as ControlID, "
                        "cast(t as varchar(64)) as Digest, cast(t as varchar(19)) as ReceivedAt "
                        "from s"}},
        // Writing the notes or the outcome of the logged message ends it.
        LostServerCase{"Outcome",
                       {"create function end_session() returns trigger language plpgsql as $$ "
                        "begin perform pg_terminate_backend(pg_backend_pid()); return new; end $$",
                        "create trigger end_session before update on HL7_MessageLog for each row "
                        "execute function end_session()"}}),
    CaseName());

} // namespace

namespace {

// A message applied before and sent again (its acknowledgement was lost) is
// answered without being applied twice: only the same message (sender,
// control id and text), only within the window, not when the check is off.
// A server keeps the record of received messages in columns of fixed size:
// a sender or control id longer than they are is recorded all the same (the
// digest of the whole text keeps such messages apart), not taken for a lost
// database, which would stop the program at every resend of the message.
TEST_F(ImportDriverTest, LongSenderAndControlIdAreRecordedOnAServer)
{
    test::TestDatabase pg(Backend::PostgreSQL, referenceSchema());
    OVHL7_REQUIRE_DATABASE(pg);
    pg.useAsDatabase1(folder.session.settings);
    const QString control = QString(250, u'7');
    QString text = message("ADT^A08", "A08", Pid, pv1("202612120915"));
    text.replace("|REG|GENHOSP|", "|" + QString(300, u'R') + "|" + QString(300, u'G') + "|");
    text.replace("|CTRL1|", "|" + control + "|");

    EXPECT_EQ(run(text), ImportOutcome::Acknowledge);
    folder.clock.advanceSeconds(60);
    EXPECT_EQ(run(text), ImportOutcome::Acknowledge);
    EXPECT_EQ(sqlScalar(pg.connection(), "select count(*) from HL7_MessageLog").toInt(), 1);
    EXPECT_TRUE(logFile().contains("Duplicate: " + control +
                                   " was received at 2026/12/12 09:30:05, not applied again."))
        << logFile().right(2000).toStdString();
}

// A server database made before the record of received messages existed:
// the message is applied without the check, as the log says, and the
// program goes on (the record cannot be written there either).
TEST_F(ImportDriverTest, DatabaseWithoutTheReceivedRecordAppliesMessages)
{
    test::TestDatabase pg(Backend::PostgreSQL, referenceSchema());
    OVHL7_REQUIRE_DATABASE(pg);
    pg.useAsDatabase1(folder.session.settings);
    sqlExecute(pg.connection(), "drop table HL7_ReceivedMessage");

    EXPECT_EQ(run(message("ADT^A08", "A08", Pid, pv1("202612120915"))), ImportOutcome::Acknowledge);
    EXPECT_TRUE(logFile().contains("Duplicate check not possible: ")) << logFile().toStdString();
    EXPECT_EQ(sqlScalar(pg.connection(), "select count(*) from HL7_MessageLog").toInt(), 1);
}

TEST_F(ImportDriverTest, ResentMessageIsNotAppliedTwice)
{
    const QString first = message("ADT^A08", "A08", Pid, pv1("202612120915"));
    EXPECT_EQ(run(first), ImportOutcome::Acknowledge);
    folder.clock.advanceSeconds(60);
    EXPECT_EQ(run(first), ImportOutcome::Acknowledge);
    EXPECT_EQ(messageLog().size(), 1);
    EXPECT_TRUE(logFile().contains(
        "Duplicate: CTRL1 was received at 2026/12/12 09:30:05, not applied again."))
        << logFile().toStdString();

    run(message("ADT^A08", "A08", Pid, pv1("202612120916"))); // the control id reused
    EXPECT_EQ(messageLog().size(), 2);

    folder.clock.advanceSeconds(8 * 24 * 3600); // beyond the 7 days
    run(first);
    EXPECT_EQ(messageLog().size(), 3);

    folder.session.settings.DuplicateDays = "0";
    run(first);
    EXPECT_EQ(messageLog().size(), 4);
}

} // namespace
