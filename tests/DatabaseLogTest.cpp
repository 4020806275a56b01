/*
 * Runs the four database-log calls, LogMessage, LogNotes, LogProcessed and FinalTask, against
 * procedures that record their inputs, once on SQLite and once on PostgreSQL. The schema helpers
 * let a test set a procedure's output (setOutput), read the inputs of its last call (lastCall),
 * count its calls (callCount) or make it fail (failProcedure). Tests check how inputs are cut to
 * length, how outputs are read back, and which failures become a critical error and which are
 * swallowed. errorPosition is tested separately as a plain function.
 */
#include "common/DatabaseLog.h"

#include "support/ParserTestSchema.h"
#include "support/ProgramFolder.h"
#include "support/QtPrinters.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>
#include <ostream>

using namespace ovhl7;
using namespace ovhl7::test;

namespace {

// A call's inputs as texts, "<null>" for a null, for readable comparisons.
QStringList texts(const QVariantList& values)
{
    // Turning values into text lets a whole call be compared as one list, and shows a null as
    // "<null>" in the failure message.
    QStringList out;
    for (const QVariant& v : values)
        out << (v.isNull() ? QStringLiteral("<null>") : v.toString());
    return out;
}

// The four calls of the database log against procedures that record what
// they are given, on each embedded backend.
class DatabaseLogTest : public ::testing::TestWithParam<Backend>
{
  protected:
    void SetUp() override
    {
        // Each backend gets a fresh database, and the context is pointed at its connection before
        // any log call runs.
        db = std::make_unique<TestDatabase>(GetParam(), parserTestSchema());
        OVHL7_REQUIRE_DATABASE(*db);
        ctx().connection = &conn();
    }
    Connection& conn() { return db->connection(); }
    MessageContext& ctx() { return folder.ctx; }

    ProgramFolder folder;
    std::unique_ptr<TestDatabase> db;
};

TEST_P(DatabaseLogTest, LogMessageRecordsTheKeysAndKeepsTheLogId)
{
    MessageContext& c = ctx();
    // Arrival time is cut to 22 characters: the date (10), a space, the time (8), a space and "an"
    // make 22.
    c.ArrivalTime = QStringLiteral("2024/03/01 10:30:15 and more");
    c.Event = QStringLiteral("A01");
    c.keys.Institution = QStringLiteral("HOSP1");
    c.keys.ChartNumber = QStringLiteral("C100");
    c.keys.AdmitDate = QStringLiteral("2024-03-01");
    c.keys.AdmitTime = QStringLiteral("10:15");
    c.keys.EncounterNumber = QStringLiteral("E77");
    // The text is 7007 characters long, and only the first 7000 are passed to the procedure.
    c.MessageText = QString(7000, u'x') + QStringLiteral("cut off");
    // Output parameter 0 is given with surrounding spaces, and LogID comes back as "17", so the
    // returned value is trimmed.
    setOutput(conn(), "HL7_LogMessage", 0, QStringLiteral(" 17 "));

    LogMessage(c);

    EXPECT_EQ(c.LogID, "17");
    EXPECT_EQ(c.CriticalText, "");
    const QVariantList in = lastCall(conn(), "HL7_LogMessage");
    ASSERT_EQ(in.size(), 9);
    EXPECT_TRUE(in[0].isNull()) << "LogID is an output";
    EXPECT_EQ(in[1], QStringLiteral("2024/03/01 10:30:15 an")) << "22 characters";
    EXPECT_EQ(in[2], QStringLiteral("A01"));
    EXPECT_EQ(in[3], QStringLiteral("HOSP1")) << "the institution as received";
    EXPECT_EQ(in[4], QStringLiteral("C100"));
    EXPECT_EQ(in[5], QStringLiteral("2024-03-01"));
    EXPECT_EQ(in[6], QStringLiteral("10:15"));
    EXPECT_EQ(in[7], QStringLiteral("E77"));
    EXPECT_EQ(in[8], QString(7000, u'x')) << "the first 7000 characters";
}

TEST_P(DatabaseLogTest, LogMessageFailureLeavesLogIdEmpty)
{
    failProcedure(conn(), "HL7_LogMessage");
    LogMessage(ctx());
    // A failed LogMessage leaves LogID empty, which then stops every later log call, as the test
    // below shows.
    EXPECT_EQ(ctx().LogID, "");
    EXPECT_TRUE(ctx().CriticalText.startsWith("Critical Error: LogMessage -- "))
        << ctx().CriticalText.toStdString();
}

TEST_P(DatabaseLogTest, NotesAndOutcomeAreCutAndGoToTheLogEntry)
{
    MessageContext& c = ctx();
    c.LogID = QStringLiteral("17");
    c.PatientID = 55;
    c.AbstractID = -1;
    // The notes are 907 characters, and both procedures receive the first 900.
    const QString notes = QString(900, u'n') + QStringLiteral("cut off");

    LogNotes(c, notes);
    LogProcessed(c, notes, QStringLiteral("Processed but with a very long flag text"));

    EXPECT_EQ(texts(lastCall(conn(), "HL7_LogNotes")), (QStringList{"17", QString(900, u'n')}));
    // The outcome flag is cut to 30 characters, "Processed but with a very long". LogProcessed
    // passes LogID, flag, PatientID, AbstractID and notes, in that order.
    EXPECT_EQ(
        texts(lastCall(conn(), "HL7_LogProcessed")),
        (QStringList{"17", "Processed but with a very long", "55", "-1", QString(900, u'n')}));
    EXPECT_EQ(c.CriticalText, "");
}

TEST_P(DatabaseLogTest, NothingIsRecordedBeforeTheMessageIsLogged)
{
    // LogID is still empty, so neither procedure is called at all.
    LogNotes(ctx(), QStringLiteral("notes"));
    LogProcessed(ctx(), QStringLiteral("notes"), QStringLiteral("Not Processed"));
    EXPECT_EQ(callCount(conn(), "HL7_LogNotes"), 0);
    EXPECT_EQ(callCount(conn(), "HL7_LogProcessed"), 0);
}

TEST_P(DatabaseLogTest, LogProcessedSwallowsItsOwnFailure)
{
    ctx().LogID = QStringLiteral("17");
    failProcedure(conn(), "HL7_LogProcessed");
    // A failing LogProcessed sets no critical text and writes no error log.
    LogProcessed(ctx(), QStringLiteral("notes"), QStringLiteral("Critical Error"));
    EXPECT_EQ(ctx().CriticalText, "");
    EXPECT_FALSE(QFile::exists(folder.path("LogData/Error20261212.LOG")));

    failProcedure(conn(), "HL7_LogNotes");
    // LogNotes, unlike LogProcessed, reports its failure as a critical error.
    LogNotes(ctx(), QStringLiteral("notes"));
    EXPECT_TRUE(ctx().CriticalText.startsWith("Critical Error: LogNotes -- "));
}

TEST_P(DatabaseLogTest, FinalTaskReturnsTheTextAsItComes)
{
    MessageContext& c = ctx();
    c.AbstractID = 42;
    c.Event = QStringLiteral("A03");
    c.keys.ChartNumber = QStringLiteral("C100");
    c.keys.CareType = QStringLiteral("A");
    // Output parameter 5 is the returned text, and it comes back untrimmed. The inputs are
    // AbstractID, Event, the number argument, chart number, care type and the still-null output.
    setOutput(conn(), "HL7_FinalTask", 5, QStringLiteral("  Warning: stamped  "));

    EXPECT_EQ(FinalTask(c, 12), "  Warning: stamped  ");
    EXPECT_EQ(texts(lastCall(conn(), "HL7_FinalTask")),
              (QStringList{"42", "A03", "12", "C100", "A", "<null>"}));
    EXPECT_EQ(c.CriticalText, "");
}

TEST_P(DatabaseLogTest, FinalTaskFailsOnANullText)
{
    // No output is set, so the procedure yields a null. FinalTask returns an empty string and
    // records the failure as "Invalid use of Null".
    EXPECT_EQ(FinalTask(ctx(), 0), "");
    EXPECT_EQ(ctx().CriticalText, "Critical Error: FinalTask -- Invalid use of Null");
}

INSTANTIATE_TEST_SUITE_P(Backends, DatabaseLogTest,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendParamName);

TEST(DatabaseLogErrorPositionTest, PositionOfTheFirstErrorIgnoringCase)
{
    // The expected positions are 1-based, with 0 for no match. "Warning: w\r\n" is 12 characters,
    // so "Error" starts at 13. "Critical " is 9 characters, so its error starts at 10.
    struct
    {
        const char* text;
        int position;
    } cases[] = {
        {"", 0},
        {"Warning: ChartNumber(C1) not found. Updated CPI.\r\n", 0},
        {"Error: Missing chart number.\r\n", 1},
        {"Warning: w\r\nError: e\r\n", 13},
        {"Critical Error: CheckValid -- x", 10},
        {"an error in lower case", 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorPosition(QString::fromLatin1(c.text)), c.position) << c.text;
}

} // namespace
