/*
 * Runs Process against the reference abstracting schema on SQLite and on PostgreSQL. Test messages
 * are built by message from an event, a chart number and PV1 fields given by number. Each process
 * call clears the context variables first, so texts from an earlier call in the same test do not
 * carry over. The tests check the keys HL7_CheckValid extracts, the rows in hl7_tempimport, the
 * HL7_MessageLog entry and the exact error lines of the key checks. Stored and expected rows are
 * both sorted by segment and position before comparing, because the select fixes no order.
 */
#include "common/ClearVariables.h"
#include "db/Sql.h"
#include "parse/ImportRowBuilder.h"
#include "parse/MessageHeader.h"
#include "parse/Process.h"
#include "refdb/ReferenceSchema.h"
#include "support/ImportRowPrinter.h"
#include "support/ProgramFolder.h"
#include "support/QtPrinters.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>
#include <vector>

using namespace ovhl7;
using namespace ovhl7::test;

namespace {

// An ADT message with a PV1 whose fields are given by number.
QString message(const QString& event, const QString& chart,
                const std::vector<std::pair<int, QString>>& pv1)
{
    // 46 empty fields let PV1 fields 1 to 45 be set by index, because index 0 holds the segment
    // name. For example, {19, "E77"} lands after the nineteenth bar and is read back as the
    // EncounterNumber. Field numbers must stay below 46.
    QStringList visit(46);
    visit[0] = QStringLiteral("PV1");
    visit[1] = QStringLiteral("1");
    for (const auto& [field, value] : pv1)
        visit[field] = value;
    // QString::arg replaces every %1, so the event fills both the MSH message type and the EVN
    // event. The chart number is the first PID identifier, ahead of the "~" repetition.
    return QStringLiteral("MSH|^~\\&|REG|GENHOSP|OV|SITE|20240301103015||ADT^%1|77|P|2.3\r"
                          "EVN|%1|20240301103000\r"
                          "PID|1||%2^^^GENHOSP~9876543210^^^ON^JHN||DOE^JOHN||19570412|M\r")
               .arg(event, chart) +
           visit.join(u'|') + QStringLiteral("\rNTE|||first note\rNTE|||second note\r");
}

// Process on the reference abstracting database: its event table, known
// segments and HL7_CheckValid extracting the keys from the rows written.
class ProcessReferenceTest : public ::testing::TestWithParam<Backend>
{
  protected:
    void SetUp() override
    {
        db = std::make_unique<TestDatabase>(GetParam(), referenceSchema());
        OVHL7_REQUIRE_DATABASE(*db);
        folder.ctx.connection = &db->connection();
        // A fixed arrival time keeps the logged values the same on every run.
        folder.ctx.ArrivalTime = QStringLiteral("2026/12/12 09:30:05");
    }

    void process(const QString& text)
    {
        // Clearing first means a second process in the same test, as in
        // UnknownEventLeavesThePreviousRows, starts from empty result and log texts.
        ClearVariables(folder.ctx);
        folder.ctx.MessageText = text;
        // The header is read with the context's delimiters before Process runs. "Y" is the log
        // flag, the same value ProcessTest uses by default.
        Process(folder.ctx, readMessageHeader(text, folder.ctx.delimiters), text,
                QStringLiteral("Y"));
    }

    std::vector<ImportRow> storedRows()
    {
        const ResultSet rs =
            sqlSelect(db->connection(), "select Occurrence, segmentid, Sequence, Data, "
                                        "Sub_Sequence, Tri_Sequence from hl7_tempimport");
        std::vector<ImportRow> rows;
        for (const auto& r : rs.rows)
            rows.push_back(ImportRow{static_cast<qint16>(r[0].toInt()), r[1].toString(),
                                     static_cast<qint16>(r[2].toInt()), r[3].toString(),
                                     static_cast<qint16>(r[4].toInt()),
                                     static_cast<qint16>(r[5].toInt())});
        // The select has no ORDER BY, so rows are sorted on the same key as expectedRows before
        // the two are compared.
        std::sort(rows.begin(), rows.end(), [](const ImportRow& a, const ImportRow& b) {
            return std::tie(a.segmentid, a.Occurrence, a.Sequence, a.Sub_Sequence, a.Tri_Sequence) <
                   std::tie(b.segmentid, b.Occurrence, b.Sequence, b.Sub_Sequence, b.Tri_Sequence);
        });
        return rows;
    }

    // Segment ids are read from HL7_Segment, so the builder knows exactly the segments the
    // database knows, and line ends are normalised before building.
    std::vector<ImportRow> expectedRows(const QString& text)
    {
        QStringList ids;
        for (const auto& r : sqlSelect(db->connection(), "select segmentid from HL7_Segment").rows)
            ids << r[0].toString();
        const KnownSegments known(ids);
        QVector<ImportRow> rows;
        ImportRowBuilder builder(folder.ctx.delimiters, known, rows);
        builder.build(normaliseLineEnds(text));
        std::vector<ImportRow> sorted(rows.begin(), rows.end());
        std::sort(sorted.begin(), sorted.end(), [](const ImportRow& a, const ImportRow& b) {
            return std::tie(a.segmentid, a.Occurrence, a.Sequence, a.Sub_Sequence, a.Tri_Sequence) <
                   std::tie(b.segmentid, b.Occurrence, b.Sequence, b.Sub_Sequence, b.Tri_Sequence);
        });
        return sorted;
    }

    ProgramFolder folder;
    std::unique_ptr<TestDatabase> db;
};

TEST_P(ProcessReferenceTest, AdmissionGivesItsKeysAndItsLogEntry)
{
    const QString text =
        message("A01", "C100", {{3, "4WEST^412^B^GENHOSP"}, {19, "E77"}, {44, "20240301101500"}});
    process(text);

    EXPECT_EQ(folder.ctx.ResultText, "");
    EXPECT_EQ(folder.ctx.CriticalText, "");
    const MessageKeys& k = folder.ctx.keys;
    EXPECT_EQ(k.ChartNumber, "C100");
    // The PV1 admit stamp is split into a dashed date and an hour:minute time. The institution
    // code GENHOSP yields InstitutionNumber 1001 from the reference data.
    EXPECT_EQ(k.AdmitDate, "2024-03-01");
    EXPECT_EQ(k.AdmitTime, "10:15");
    EXPECT_EQ(k.InstitutionNumber, "1001");
    EXPECT_EQ(k.Institution, "GENHOSP");
    EXPECT_EQ(k.CareType, "A");
    EXPECT_EQ(k.EncounterNumber, "E77");
    EXPECT_EQ(storedRows(), expectedRows(text));

    // LogID is held as text and converted to an int for the query parameter.
    ASSERT_FALSE(folder.ctx.LogID.isEmpty());
    const ResultSet log = sqlSelect(db->connection(),
                                    "select HL7Event, ChartNumber, HL7Transaction from "
                                    "HL7_MessageLog where LogID = ?",
                                    {folder.ctx.LogID.toInt()});
    ASSERT_EQ(log.rows.size(), 1);
    EXPECT_EQ(log.rows[0][0].toString(), "A01");
    EXPECT_EQ(log.rows[0][1].toString(), "C100");
    // A message this short is logged whole.
    EXPECT_EQ(log.rows[0][2].toString(), text);
}

TEST_P(ProcessReferenceTest, LongMessageIsLoggedWithItsFirst7000Characters)
{
    QString text = message("A01", "C100", {{3, "4WEST^412^B^GENHOSP"}, {44, "20240301101500"}});
    // NTE lines are appended until the text is longer than 7000 characters, so left(7000) is a
    // strict prefix and truncation is actually exercised.
    for (int i = 1; text.size() <= 7000; ++i)
        text += QStringLiteral("NTE|||note %1 of a long message\r").arg(i);
    process(text);
    EXPECT_EQ(folder.ctx.ResultText, "");
    const QVariant logged =
        sqlScalar(db->connection(), "select HL7Transaction from HL7_MessageLog where LogID = ?",
                  {folder.ctx.LogID.toInt()});
    EXPECT_EQ(logged.toString(), text.left(7000));
}

struct CheckCase
{
    const char* name;
    const char* event;
    const char* chart;
    std::vector<std::pair<int, QString>> pv1;
    const char* resultText;
};

// The checks of the extracted keys, on keys the reference database really
// extracts.
TEST_P(ProcessReferenceTest, KeysFromTheDatabaseAreChecked)
{
    // Every expected text is a single error line ending in CRLF. An equal discharge and admit time
    // passes, so only a discharge strictly before admission is an error. The lock-down case pairs
    // NORTHHOSP with an early admit date.
    const CheckCase cases[] = {
        {"DischargeBeforeAdmission",
         "A03",
         "C100",
         {{3, "4WEST^412^B^GENHOSP"}, {44, "20240301101500"}, {45, "20240301090000"}},
         "Error: DischargeDateTime(2024-03-01 09:00) is less than AdmitDateTime(2024-03-01 "
         "10:15).\r\n"},
        {"DischargeAtAdmission",
         "A03",
         "C100",
         {{3, "4WEST^412^B^GENHOSP"}, {44, "20240301101500"}, {45, "20240301101500"}},
         ""},
        {"UnknownInstitution",
         "A01",
         "C100",
         {{3, "4WEST^412^B^NOWHERE"}, {44, "20240301101500"}},
         "Error: Unknown InstitutionNumber(NOWHERE).\r\n"},
        {"MissingChartNumber",
         "A01",
         "",
         {{3, "4WEST^412^B^GENHOSP"}, {44, "20240301101500"}},
         "Error: Missing chart number.\r\n"},
        {"MissingAdmitDate",
         "A01",
         "C100",
         {{3, "4WEST^412^B^GENHOSP"}},
         "Error: Missing AdmitDate or AdmitTime.\r\n"},
        {"A03WithoutDischargeDate",
         "A03",
         "C100",
         {{3, "4WEST^412^B^GENHOSP"}, {44, "20240301101500"}},
         "Error: Event A03 must include DischargeDate.\r\n"},
        {"LockDown",
         "A01",
         "C100",
         {{3, "4WEST^412^B^NORTHHOSP"}, {44, "20050301101500"}},
         "Error: The AdmitDate or DischargeDate is before the LockDownDate.\r\n"},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        process(message(QString::fromLatin1(c.event), QString::fromLatin1(c.chart), c.pv1));
        // ResultText is compared whole, so a case that produced an extra error line would fail.
        EXPECT_EQ(folder.ctx.ResultText, QString::fromLatin1(c.resultText));
        EXPECT_EQ(folder.ctx.CriticalText, "");
    }
}

// A message with an unknown event is refused before the import rows are touched and gets no LogID.
TEST_P(ProcessReferenceTest, UnknownEventLeavesThePreviousRows)
{
    process(message("A01", "C100", {{3, "4WEST^412^B^GENHOSP"}, {44, "20240301101500"}}));
    ASSERT_EQ(folder.ctx.ResultText, "");
    const std::vector<ImportRow> before = storedRows();

    process(message("X40", "C200", {{3, "4WEST^412^B^GENHOSP"}}));
    EXPECT_EQ(folder.ctx.ResultText, "Error: Unknown Event(X40).\r\n");
    EXPECT_EQ(folder.ctx.LogID, "");
    EXPECT_EQ(storedRows(), before);
}

INSTANTIATE_TEST_SUITE_P(Backends, ProcessReferenceTest,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendParamName);

} // namespace
