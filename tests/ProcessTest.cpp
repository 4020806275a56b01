/*
 * Tests Process on the parser test schema. There, procedure calls are recorded in proc_calls and
 * their outputs are preset with setOutput. SetUp adds three events: A01 echoing itself, A04
 * echoing A01 with special echo 'c', and A99 with no echo. It also adds five known segments, which
 * excludes ZZZ. It presets HL7_CheckValid to return acute admission keys and HL7_LogMessage to
 * return LogID 5. Tests then check the order of procedure calls, stored rows against
 * ImportRowBuilder, the raw-data log file, and the rejection paths that leave the previous rows in
 * place.
 */
#include "parse/Process.h"

#include "common/ClearVariables.h"
#include "db/Sql.h"
#include "parse/ImportRowBuilder.h"
#include "parse/MessageHeader.h"
#include "support/ParserTestSchema.h"
#include "support/ProgramFolder.h"
#include "support/QtPrinters.h"
#include "support/TestDatabase.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

using namespace ovhl7;
using namespace ovhl7::test;

namespace {

// Uses CRLF line ends and an unknown ZZZ segment. expectedRows normalises line ends the same way
// and knows the same five segments.
const char* const Admission = "MSH|^~\\&|REG|HOSP|OV|SITE|20240301103015||ADT^A01|77|P|2.3\r\n"
                              "EVN|A01|20240301103000\r\n"
                              "PID|1||C100^^^HOSP~9876543210^^^ON||DOE^JOHN||19570412|M\r\n"
                              "ZZZ|not|known\r\n"
                              "PV1|1|I|4WEST^412^B\r\n"
                              "NTE|||first note\r\n"
                              "NTE|||second note\r\n";

// The file name matches the day of the ArrivalTime set in SetUp.
const QString LogFile = QStringLiteral("LogData/OVHL7_20261212.LOG");

// Process from message text to import rows, keys, logs and checks, over
// procedures that record their calls, on each embedded backend.
class ProcessTest : public ::testing::TestWithParam<Backend>
{
  protected:
    void SetUp() override
    {
        db = std::make_unique<TestDatabase>(GetParam(), parserTestSchema());
        OVHL7_REQUIRE_DATABASE(*db);
        MessageContext& c = ctx();
        c.connection = &conn();
        c.ArrivalTime = QStringLiteral("2026/12/12 09:30:05");
        // The log file shows this buffer after the arrival line.
        folder.session.receiveBuffer = QStringLiteral("<raw data>");
        for (const char* sql :
             {"insert into hl7_event values ('A01', 'A01', null)",
              "insert into hl7_event values ('A04', 'A01', 'c')",
              "insert into hl7_event values ('A99', null, null)",
              "insert into hl7_segment values ('MSH')", "insert into hl7_segment values ('EVN')",
              "insert into hl7_segment values ('PID')", "insert into hl7_segment values ('PV1')",
              "insert into hl7_segment values ('NTE')"})
            sqlExecute(conn(), QString::fromLatin1(sql));
        // Keys of an acute admission that passes the checks.
        const std::vector<std::pair<int, const char*>> keys{
            {0, "C100"}, {1, "2024-03-01"}, {2, "10:30"}, {5, "1001"}, {6, "HOSP"}, {7, "A"}};
        // Positions 0, 1, 2, 5, 6 and 7 come back as ChartNumber, AdmitDate, AdmitTime,
        // InstitutionNumber, Institution and CareType. KeysAreCheckedAfterTheMessageIsLogged
        // relies on positions 0 and 5.
        for (const auto& [position, value] : keys)
            setOutput(conn(), "HL7_CheckValid", position, QString::fromLatin1(value));
        // This output becomes the context's LogID.
        setOutput(conn(), "HL7_LogMessage", 0, QStringLiteral("5"));
    }

    Connection& conn() { return db->connection(); }
    MessageContext& ctx() { return folder.ctx; }

    // The header is kept in the fixture so tests can read its MSH fields after Process returns.
    void process(const QString& text, const char* logFlag = "Y")
    {
        ctx().MessageText = text;
        header = readMessageHeader(text, ctx().delimiters);
        Process(ctx(), header, text, QString::fromLatin1(logFlag));
    }

    std::vector<ImportRow> storedRows()
    {
        const ResultSet rs =
            sqlSelect(conn(), "select Occurrence, segmentid, Sequence, Data, Sub_Sequence, "
                              "Tri_Sequence from hl7_tempimport order by id");
        std::vector<ImportRow> rows;
        for (const auto& r : rs.rows)
            rows.push_back(ImportRow{static_cast<qint16>(r[0].toInt()), r[1].toString(),
                                     static_cast<qint16>(r[2].toInt()), r[3].toString(),
                                     static_cast<qint16>(r[4].toInt()),
                                     static_cast<qint16>(r[5].toInt())});
        return rows;
    }

    // The rows the parser makes of a message in memory, with the segments
    // the test database knows.
    static std::vector<ImportRow> expectedRows(const QString& message)
    {
        // The same delimiters the Admission MSH declares. The function is static, so it does not
        // depend on what Process stored in the context.
        const Delimiters usual{"|", "^", "~", "\\", "&"};
        const KnownSegments known(QStringList{"MSH", "EVN", "PID", "PV1", "NTE"});
        QVector<ImportRow> rows;
        ImportRowBuilder builder(usual, known, rows);
        builder.build(normaliseLineEnds(message));
        return {rows.begin(), rows.end()};
    }

    QStringList calls()
    {
        // Only rows at position -1 are read, in id order, to give the sequence of procedure names
        // called.
        const ResultSet rs = sqlSelect(conn(), "select name from proc_calls where position = -1 "
                                               "order by id");
        QStringList names;
        for (const auto& r : rs.rows)
            names << r[0].toString();
        return names;
    }

    // Stands for a previous message's row. An accepted message clears it through HL7_ClearImport,
    // while a rejected one leaves it, giving exactly one stored row.
    void keepPreviousRow()
    {
        sqlExecute(conn(), "insert into hl7_tempimport (segmentid, Sequence, Sub_Sequence, "
                           "Tri_Sequence, Occurrence, Data) values ('PID', 3, 1, 0, 1, 'OLD')");
    }

    ProgramFolder folder;
    std::unique_ptr<TestDatabase> db;
    MessageHeader header;
};

TEST_P(ProcessTest, AcceptedMessageReplacesTheImportRowsAndIsLogged)
{
    keepPreviousRow();
    const QString message = QString::fromLatin1(Admission);
    process(message);

    EXPECT_EQ(ctx().ResultText, "");
    EXPECT_EQ(ctx().CriticalText, "");
    EXPECT_EQ(ctx().Event, "A01");
    EXPECT_EQ(ctx().SpecialEcho, "");
    EXPECT_EQ(ctx().delimiters.component, "^");
    EXPECT_EQ(header.msh.MessageControlID, "77");
    EXPECT_EQ(ctx().keys.ChartNumber, "C100");
    EXPECT_EQ(ctx().LogID, "5");

    const std::vector<ImportRow> rows = storedRows();
    EXPECT_EQ(rows, expectedRows(message));
    ASSERT_GE(rows.size(), 10u);
    EXPECT_EQ(rows.front(), (ImportRow{1, "MSH", 1, "\\&", 1, 0}));
    // The expected call order: the event is resolved and the import cleared before segments are
    // written, and keys are checked before logging.
    EXPECT_EQ(calls(), (QStringList{"HL7_GetAssignedEvent", "HL7_ClearImport", "HL7_GetSegmentID",
                                    "HL7_CheckValid", "HL7_LogMessage"}));
    // The recorded argument at index 8 of the log call is the full message text.
    EXPECT_EQ(lastCall(conn(), "HL7_LogMessage").value(8).toString(), message);
    // The log entry begins with CRLF, then the arrival time and the received buffer.
    EXPECT_EQ(folder.read(LogFile),
              "\r\n2026/12/12 09:30:05  TCP Connection: Data Arrival\r\n<raw data>\r\n");
}

TEST_P(ProcessTest, TestDatabasePassWritesNoLogFile)
{
    // With log flag "N", rows are still stored, but no log file is written.
    process(QString::fromLatin1(Admission), "N");
    EXPECT_EQ(ctx().ResultText, "");
    EXPECT_FALSE(storedRows().empty());
    EXPECT_FALSE(QFile::exists(folder.path(LogFile)));
}

TEST_P(ProcessTest, EventIsReplacedByItsEcho)
{
    QString message = QString::fromLatin1(Admission);
    // Every A01, in both MSH and EVN, becomes A04. A04 echoes A01, and its special echo 'c' is
    // read back upper-cased.
    message.replace(QStringLiteral("A01"), QStringLiteral("A04"));
    process(message);
    EXPECT_EQ(ctx().Event, "A01");
    EXPECT_EQ(ctx().SpecialEcho, "C");
    // The assigned-event procedure receives the event as sent, before the echo replaces it.
    EXPECT_EQ(lastCall(conn(), "HL7_GetAssignedEvent").value(0).toString(), "A04");
}

struct RejectCase
{
    const char* name;
    const char* from; // replaced in the admission
    const char* to;
    const char* resultText;
    bool rawDataLogged;
};

// A message refused before its rows are written leaves the previous
// message's rows in place and never reaches the keys or the database log.
TEST_P(ProcessTest, RejectedMessagesKeepThePreviousRows)
{
    // The raw data is logged in every case, even though the message is refused. A first line that
    // is not MSH produces two error lines.
    const RejectCase cases[] = {
        {"UnknownEvent", "A01", "X40", "Error: Unknown Event(X40).\r\n", true},
        {"EventWithoutEcho", "A01", "A99", "Error: Unknown Event(A99).\r\n", true},
        {"EvnDiffers", "EVN|A01", "EVN|A02",
         "Error: Event in MSH(A01) and EVN(A02) are different. \r\n", true},
        {"FirstLineNotMsh", "MSH|", "XXX|",
         "Error: The first line isn't MSH or doesn't have enough information. \r\n"
         "Error: All delimeters must have a value. \r\n",
         true},
    };
    for (const RejectCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from one previous row, no recorded calls and no log file. Delimiters
        // are reset because reading a header sets them in the context.
        sqlExecute(conn(), "delete from hl7_tempimport");
        sqlExecute(conn(), "delete from proc_calls");
        QFile::remove(folder.path(LogFile));
        ClearVariables(ctx());
        ctx().delimiters = Delimiters{};
        keepPreviousRow();

        QString message = QString::fromLatin1(Admission);
        message.replace(QString::fromLatin1(c.from), QString::fromLatin1(c.to));
        process(message);

        EXPECT_EQ(ctx().ResultText, QString::fromLatin1(c.resultText));
        EXPECT_EQ(storedRows().size(), 1u);
        EXPECT_EQ(callCount(conn(), "HL7_ClearImport"), 0);
        EXPECT_EQ(callCount(conn(), "HL7_CheckValid"), 0);
        EXPECT_EQ(callCount(conn(), "HL7_LogMessage"), 0);
        EXPECT_EQ(ctx().LogID, "");
        EXPECT_EQ(QFile::exists(folder.path(LogFile)), c.rawDataLogged);
    }
}

TEST_P(ProcessTest, LongValueIsStoredWhole)
{
    QString message = QString::fromLatin1(Admission);
    // A single 5000-character value must reach the table unsplit.
    const QString report(5000, u'x'); // e.g. a dictated report in one OBX
    message.replace(QStringLiteral("first note"), report);
    process(message);
    EXPECT_EQ(ctx().CriticalText, "");
    const std::vector<ImportRow> rows = storedRows();
    EXPECT_EQ(rows.size(), expectedRows(message).size());
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(),
                            [&](const ImportRow& r) { return r.Data == report; }));
    // Rows after the long value are still written, so the last row is the second note.
    EXPECT_EQ(rows.back().Data, "second note");
    EXPECT_EQ(callCount(conn(), "HL7_CheckValid"), 1) << "parsing goes on";
}

TEST_P(ProcessTest, KeysAreCheckedAfterTheMessageIsLogged)
{
    sqlExecute(conn(), "delete from proc_outputs where name = 'HL7_CheckValid' and position in "
                       "(0, 5)");
    process(QString::fromLatin1(Admission));
    // With positions 0 and 5 removed, both checks fail in this order, yet LogID is still 5, so
    // logging happens before checking.
    EXPECT_EQ(ctx().ResultText, "Error: Missing chart number.\r\n"
                                "Error: Unknown InstitutionNumber(HOSP).\r\n");
    EXPECT_EQ(ctx().LogID, "5");
}

TEST_P(ProcessTest, TooManyFieldsInALineIsReportedAndTheLineSkipped)
{
    QString message = QString::fromLatin1(Admission);
    // 500 extra separators in one line exceed what the parser accepts. That line is dropped and
    // the previous rows remain, so the last row is still the second note.
    message += QStringLiteral("NTE|||") + QString(500, u'|') + QStringLiteral("x\r\n");
    process(message);
    EXPECT_EQ(ctx().CriticalText, "Critical Error: ParseString -- Subscript out of range");
    EXPECT_EQ(storedRows().back().Data, "second note");
}

INSTANTIATE_TEST_SUITE_P(Backends, ProcessTest,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendParamName);

} // namespace
