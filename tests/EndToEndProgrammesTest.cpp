// Each care programme of the demo site over MLLP against the running
// program: every message is acknowledged "AA", changes the programme's
// records as expected (checked in the database after each message), and a
// refusal comes out as its text in the daily log and the message log while
// the next message is processed normally.

#include "support/AcknowledgementCheck.h"
#include "support/ProgrammeMessage.h"
#include "support/SampleMessages.h"
#include "support/ServiceProcess.h"
#include "support/SqliteRows.h"

#include <gtest/gtest.h>
#include <ostream>

namespace ovhl7::test {
namespace {

// One message of a programme script. After the message, check must return one row whose first
// value, trimmed, equals expected.
struct Step
{
    ProgrammeMessage message;
    // When result is empty, the message log row must say "Processed". Otherwise the row must say
    // "Not Processed", and the text must be a whole line of both HL7Notes and the daily log.
    QString result; // the result text; empty: processed
    QString check;  // a query of one value, and the value it must give
    QString expected;
};

// A named script, and the name also names the gtest instance.
struct ProgrammeScript
{
    const char* name;
    QList<Step> steps;
};

// Makes gtest print a failing parameter by its name instead of its raw bytes.
void PrintTo(const ProgrammeScript& s, std::ostream* os)
{
    *os << s.name;
}

// Every stay message uses chart C300 and admit stamp 202612010900, so all steps of a script act on
// the same stay. The discharge stamp is given only for A03.
ProgrammeMessage stay(const char* event, const char* institution, const char* discharge = "")
{
    return ProgrammeMessage{event, institution, "C300", "202612010900", discharge};
}

// Admission, update, discharge, cancelled discharge, cancelled admission of
// a stay programme, and the refusal of a second admission in between.
ProgrammeScript stayScript(const char* name, const char* institution, const char* table)
{
    // Query tail against the programme's own table, whose name is pasted in as given.
    const QString of = QStringLiteral(" from %1 where ChartNumber = 'C300'").arg(table);
    // The update carries encounter E7, which is the value the third step reads back.
    ProgrammeMessage update = stay("A08", institution);
    update.encounter = "E7";
    // A01 makes one row, and a second A01 is refused, leaving it at 1. A08 sets EncounterNumber,
    // A03 with 202612101200 sets DischargeDate 2026-12-10, A13 clears it so count(DischargeDate)
    // is 0, and A11 removes the row.
    return {
        name,
        {{stay("A01", institution), "", "select count(*)" + of, "1"},
         {stay("A01", institution),
          QStringLiteral("Error: ChartNumber(C300), AdmitDate(2026-12-01) and "
                         "Institution(%1) already admitted.")
              .arg(institution),
          "select count(*)" + of, "1"},
         {update, "", "select EncounterNumber" + of, "E7"},
         {stay("A03", institution, "202612101200"), "", "select DischargeDate" + of, "2026-12-10"},
         {stay("A13", institution), "", "select count(DischargeDate)" + of, "0"},
         {stay("A11", institution), "", "select count(*)" + of, "0"}}};
}

// A discharge before any admission is refused. A01 gives assessment type 1, a second A01 is
// refused, and A03 adds type 2. The first A13 leaves one row, the second A13 is refused because
// type 2 is gone, and A11 leaves 0.
ProgrammeScript rehabilitation()
{
    const QString of = QStringLiteral(" from RH_Assessment where ChartNumber = 'C300'");
    const QString rh = QStringLiteral("ChartNumber(C300), AdmitDate(2026-12-01)");
    return {
        "Rehabilitation",
        {{stay("A03", "GENREHAB", "202612101200"),
          "Error: " + rh + " and Institution(GENREHAB) was not admitted.", "select count(*)" + of,
          "0"},
         {stay("A01", "GENREHAB"), "", "select count(*)" + of + " and AssessmentType = 1", "1"},
         {stay("A01", "GENREHAB"), "Error: " + rh + " and Institution(GENREHAB) already admitted.",
          "select count(*)" + of, "1"},
         {stay("A08", "GENREHAB"), "", "select PatientClass" + of, "I"},
         {stay("A03", "GENREHAB", "202612101200"), "",
          "select count(*)" + of + " and AssessmentType = 2", "1"},
         {stay("A13", "GENREHAB"), "", "select count(*)" + of, "1"},
         {stay("A13", "GENREHAB"),
          "Error: " + rh + ", Institution(GENREHAB) and AssessmentType(2) not found.",
          "select count(*)" + of, "1"},
         {stay("A11", "GENREHAB"), "", "select count(*)" + of, "0"}}};
}

// A scheduling message for GENRECORDS with no admit or discharge stamp. The SCH segment carries
// the appointment ID and, after three empty components, the appointment time.
ProgrammeMessage booking(const char* event, const char* id, const char* when)
{
    ProgrammeMessage m{event, "GENRECORDS", "C300", {}, {}};
    m.extra << QStringLiteral("SCH|%1||||||||||^^^%2").arg(id, when);
    return m;
}

// S12 books AP1 for 2026-12-15 and S13 moves it to the 16th. S14 for the unknown AP9 is refused,
// S14 for AP1 moves it to the 17th, S15 for chart C399 is refused, and S15 for C300 removes the
// booking.
ProgrammeScript pullLists()
{
    const QString of = QStringLiteral(" from PL_PullList where ChartNumber = 'C300'");
    // Same cancellation, but for chart C399, which no step creates.
    ProgrammeMessage unknownChart = booking("S15", "AP1", "202612150830");
    unknownChart.chart = "C399";
    return {
        "PullList",
        {{booking("S12", "AP1", "202612150830"), "", "select AppointmentDate" + of, "2026-12-15"},
         {booking("S13", "AP1", "202612160830"), "", "select AppointmentDate" + of, "2026-12-16"},
         {booking("S14", "AP9", "202612160830"),
          "Error: Appointment(AP9) for Chart (C300) not found.", "select count(*)" + of, "1"},
         {booking("S14", "AP1", "202612170830"), "", "select AppointmentDate" + of, "2026-12-17"},
         {unknownChart, "Error: Chart (C399) does not exists.", "select count(*)" + of, "1"},
         {booking("S15", "AP1", "202612170830"), "", "select count(*)" + of, "0"}}};
}

// Counts every CM_CPI entry. A28 for C300 gives 1, a repeat is refused, A31 for the absent C302 is
// refused, and A28 for C301 gives 2. A merge naming C399 is refused, merging C301 into C300 leaves
// 1, and A37 unmerging restores 2.
ProgrammeScript clientIndex()
{
    ProgrammeMessage add{"A28", {}, "C300", {}, {}};
    ProgrammeMessage prior{"A28", {}, "C301", {}, {}};
    ProgrammeMessage missing{"A31", {}, "C302", {}, {}};
    ProgrammeMessage merge{"A18", {}, "C300", {}, {}};
    merge.extra << "MRG|C301^^^GENHOSP^MR";
    ProgrammeMessage badMerge{"A18", {}, "C300", {}, {}};
    badMerge.extra << "MRG|C399^^^GENHOSP^MR";
    ProgrammeMessage unmerge{"A37", {}, "C300", {}, {}};
    unmerge.extra << "MRG|C301^^^GENHOSP^MR";
    const QString entries = QStringLiteral("select count(*) from CM_CPI");
    return {"ClientIndex",
            {{add, "", entries, "1"},
             {add, "Error: ChartNumber(C300) exists in CPI.", entries, "1"},
             {missing, "Error: ChartNumber(C302) does not exist in CPI.", entries, "1"},
             {prior, "", entries, "2"},
             {badMerge, "Error: Prior ChartNumber(C399) does not exist in CPI.", entries, "2"},
             {merge, "", entries, "1"},
             {unmerge, "", entries, "2"}}};
}

class EndToEndProgrammesTest : public ::testing::TestWithParam<ProgrammeScript>
{
};

TEST_P(EndToEndProgrammesTest, EveryMessageChangesTheRecordsOrIsRefusedAndAcknowledged)
{
    ServiceProcess service;
    ASSERT_EQ(service.start("Database1=ORVANE\r\nProvider=SQLite\r\nQuote=Y\r\n"), "");
    const QList<Step>& steps = GetParam().steps;
    for (int i = 0; i < steps.size(); ++i) {
        // The step is copied so that each message gets its own control ID, CTRL0, CTRL1 and so on,
        // which the acknowledgement must echo.
        Step step = steps[i];
        step.message.control = QStringLiteral("CTRL%1").arg(i);
        // The message text ends with a CR that closes its last segment.
        const QByteArray text = step.message.text().toLatin1() + '\r';
        SCOPED_TRACE(QStringLiteral("step %1 %2").arg(i).arg(step.message.event).toStdString());
        // One connection per message, so that the database can be read in
        // between; the next sender connects once the program listens again.
        ASSERT_TRUE(service.waitForLog("Listening...connection was dropped on ", i));
        const SendResult sent = sendWithHl7send(service.port(), {text}, true, service.home());
        ASSERT_EQ(sent.error, "");
        ASSERT_EQ(sent.acks.size(), 1);
        expectAcknowledgement(sent.acks[0], controlId(text), '|', step.message.event);

        QString error;
        // The check is read right after the acknowledgement, so it reflects this message alone.
        const QList<ovhl7::test::SqliteRow> value =
            sqliteRows(service.databaseFile("ORVANE"), step.check, {}, &error);
        ASSERT_EQ(error, "");
        ASSERT_EQ(value.size(), 1);
        EXPECT_EQ(value[0].value(0).toString().trimmed().toStdString(),
                  step.expected.toStdString());
    }
    // Stopping first leaves the daily log and the message log complete before they are read.
    ASSERT_TRUE(service.stop());

    const QString log = QString::fromUtf8(service.dailyLog());
    QString error;
    const QList<ovhl7::test::SqliteRow> rows =
        sqliteRows(service.databaseFile("ORVANE"),
                   "select ProcessFlag, HL7Notes from HL7_MessageLog order by LogID", {}, &error);
    ASSERT_EQ(error, "");
    // One message log row per step, in LogID order, so row i belongs to step i.
    ASSERT_EQ(rows.size(), steps.size());
    for (int i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE(QStringLiteral("step %1").arg(i).toStdString());
        const QString notes = rows[i].value("HL7Notes").toString();
        if (step.result.isEmpty()) {
            EXPECT_EQ(rows[i].value("ProcessFlag").toString(), "Processed") << notes.toStdString();
        } else {
            EXPECT_EQ(rows[i].value("ProcessFlag").toString(), "Not Processed");
            // HL7Notes holds CRLF-separated lines, and the expected text must match one of them
            // exactly.
            EXPECT_TRUE(notes.split("\r\n").contains(step.result)) << notes.toStdString();
            EXPECT_TRUE(log.split("\r\n").contains(step.result)) << step.result.toStdString();
        }
    }
}

// Six scripts, of which the three stay programmes share stayScript and differ only in institution
// and table.
INSTANTIATE_TEST_SUITE_P(CareTypes, EndToEndProgrammesTest,
                         ::testing::Values(stayScript("ContinuingCare", "GENLTC", "CC_Admission"),
                                           stayScript("MentalHealth", "GENMH", "MH_Admission"),
                                           stayScript("Crs", "GENCRS", "CRS_Admission"),
                                           rehabilitation(), pullLists(), clientIndex()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace ovhl7::test
