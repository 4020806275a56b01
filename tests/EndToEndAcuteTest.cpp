// The acute institutions of the demo site over MLLP against the running
// program: admissions create abstracts with their rows and client-index
// entry, transfers and cancelled transfers keep the service rows, and input
// the editors cannot write fails the message as a whole (nothing of it
// kept) while it is acknowledged "AA" and the next message is processed.

#include "support/AcknowledgementCheck.h"
#include "support/LoggedSteps.h"
#include "support/SampleMessages.h"
#include "support/ServiceProcess.h"
#include "support/SqliteRows.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace ovhl7::test {
namespace {

// Builds one ADT message of the MSH, EVN, PID and PV1 segments, with the event in MSH-9 and EVN,
// the control ID in MSH-10, the chart in PID-3 and ward and institution in PV1-3. Every message
// shares the admit stamp 202612010900, which the refusals quote as AdmitDate(2026-12-01) and
// AdmitTime(09:00).
QByteArray visit(const QString& event, const QString& institution, const QString& chart,
                 const QString& ward, const QString& control, const QStringList& extra = {})
{
    // The segments stay as separate strings so that extra segments can be appended before they are
    // joined.
    QStringList lines{
        "MSH|^~\\&|REG|GENHOSP|OVHL7|ORVANE|20261212093000||ADT^" + event + "|" + control +
            "|P|2.3",
        "EVN|" + event + "|20261212093000",
        "PID|1||" + chart + "^^^GENHOSP^MR||DOE^JANE||19700101|F|||||||ENG",
        "PV1|1|I|" + ward + "^101^A^" + institution +
            "|E|||004777^ATTEND^AARON|||MED|||||||5120^CUTTER^CARL||E1|||||||||||||||||||||||||"
            "202612010900"};
    // Extra segments follow PV1 in the order given, such as the DG1 and NTE lines of Clinical or
    // the PV2 line of the mapping steps.
    lines << extra;
    // Segments are separated by CR, and a final CR closes the last one. toLatin1 keeps the bytes
    // as written because every segment here is plain ASCII.
    return lines.join(u'\r').toLatin1() + '\r';
}

// Two diagnoses and one note. After an admission carrying them, the checks expect 2 AB_diagnosis
// rows and 1 AB_Notes row for the chart.
const QStringList Clinical{"DG1|1||I20.0", "DG1|2||I10", "NTE|1||Admitted from emergency"};
// The site's clinical data: a coronary-care stay, blood, workload, ancillary
// services, staging, legal status, obstetric history, therapy, site and
// user fields, triage and a special project.
const QString ClinicalData = "ZCD|1|CCU|202612011000|2|1|FC100|5|Y|N|TNM|IIA|V|3|2|Y|UD1|USR1|3|"
                             "P77|X";

using Check = ValueCheck;

// One message of the script. The steps run in order against one database, so each step's checks
// depend on the steps before it.
struct Step
{
    QByteArray message;
    QString outcome;     // "Processed", "Not Processed" or "Critical Error"
    QString logLine;     // a line of the daily log that starts so (empty: none)
    QList<Check> checks; // after the message
    // SQL written directly to the database file before sending, used to set up a coder's save or a
    // field mapping. Empty means nothing is run.
    QString before = {}; // run on the database before the message
};

// Query tail for the abstracts of one chart. For example, "select count(*)" + of("C800") gives 1
// once C800 is admitted. The chart is pasted into the literal as given.
QString of(const QString& chart)
{
    return QStringLiteral(" from AB_abstract a where a.ChartNumber = '%1'").arg(chart);
}

// Counts a table's rows that belong, through AbstractID, to the abstract of the chart. For
// example, rowsOf("AB_diagnosis", "C800") is 2 after the first admission.
QString rowsOf(const char* table, const QString& chart)
{
    return QStringLiteral("select count(*) from %1 t join AB_abstract a on a.AbstractID = "
                          "t.AbstractID where a.ChartNumber = '%2'")
        .arg(QLatin1String(table), chart);
}

// The C800 steps build on each other. The admission makes 1 service row, a duplicate admission is
// refused, the transfer to W2 adds service 2 and a history row, and a repeat transfer adds
// neither. The cancelled transfer goes back to 1 service and a second history row, and once a
// coder has saved the abstract, a further cancellation is refused.
QList<Step> script()
{
    // 200 copies of I10, joined with '~' into one DG1 field, make a field longer than the parser
    // splits, so parsing fails.
    QStringList many;
    for (int i = 0; i < 200; ++i)
        many << QStringLiteral("I10");
    // 30 DG1 segments against the 25 diagnoses an abstract holds, so Edit_Diagnosis fails and none
    // of the rows stay, as the orphan-row check confirms.
    QStringList thirtyDiagnoses;
    for (int i = 1; i <= 30; ++i)
        thirtyDiagnoses << QStringLiteral("DG1|%1||I10").arg(i);
    // Service-row count for C800, reused by every transfer step.
    const QString services = rowsOf("AB_PatientService", "C800");
    // The mapping steps chain together. M10's setup maps PV2-3 to a column that does not exist,
    // M11 retargets that mapping to Gravida and sends "MANY", and M13's setup deletes the mapping
    // so the last admission runs with the site's own mappings.
    return {
        {visit("A01", "GENHOSP", "C800", "W1", "M1", Clinical + QStringList{ClinicalData}),
         "Processed",
         {},
         {{"select count(*)" + of("C800"), "1"},
          {"select count(*) from CM_CPI where ChartNumber = 'C800'", "1"},
          {"select count(*) from CM_CPI p join AB_abstract a on a.PatientID = p.PatientID "
           "where a.ChartNumber = 'C800'",
           "1"},
          {rowsOf("AB_diagnosis", "C800"), "2"},
          {rowsOf("AB_Provider", "C800"), "2"},
          {services, "1"},
          {rowsOf("AB_Notes", "C800"), "1"},
          {"select a.AdmitCategory" + of("C800"), "U"},
          {"select t.SCUUnit from AB_SpecialCareUnit t join AB_abstract a on a.AbstractID = "
           "t.AbstractID where a.ChartNumber = 'C800'",
           "25"},
          {"select t.TransfusionIndicator || '/' || t.RedBloodCells from AB_Blood t join "
           "AB_abstract a on a.AbstractID = t.AbstractID where a.ChartNumber = 'C800'",
           "2/2"},
          {rowsOf("AB_MIS", "C800"), "1"},
          {"select t.LabTests || t.DiagnosticImaging from AB_Ancillary t join AB_abstract a on "
           "a.AbstractID = t.AbstractID where a.ChartNumber = 'C800'",
           "YN"},
          {"select t.StageGroup from AB_CancerStaging t join AB_abstract a on a.AbstractID = "
           "t.AbstractID where a.ChartNumber = 'C800'",
           "IIA"},
          {"select t.LegalStatus from AB_MentalHealth t join AB_abstract a on a.AbstractID = "
           "t.AbstractID where a.ChartNumber = 'C800'",
           "1"},
          {"select t.Gravida from AB_ReproductiveCare t join AB_abstract a on a.AbstractID = "
           "t.AbstractID where a.ChartNumber = 'C800'",
           "3"},
          {"select t.Physiotherapy from AB_Therapeutic t join AB_abstract a on a.AbstractID = "
           "t.AbstractID where a.ChartNumber = 'C800'",
           "Y"},
          {"select t.UDField1 from AB_UDAbstracting t join AB_abstract a on a.AbstractID = "
           "t.AbstractID where a.ChartNumber = 'C800'",
           "UD1"},
          // User-defined fields wait for the discharge.
          {rowsOf("AB_UserDefined", "C800"), "0"},
          {"select t.TriageLevel from AB_NACRS t join AB_abstract a on a.AbstractID = "
           "t.AbstractID where a.ChartNumber = 'C800'",
           "3"},
          {"select t.ProjectNumber || t.ProjectValue from AB_Project t join AB_abstract a on "
           "a.AbstractID = t.AbstractID where a.ChartNumber = 'C800'",
           "P77X"}}},
        {visit("A01", "GENHOSP", "C800", "W1", "M2", Clinical),
         "Not Processed",
         "Error: ChartNumber(C800), AdmitDate(2026-12-01) and AdmitTime(09:00) already admitted.",
         {{"select count(*)" + of("C800"), "1"}, {rowsOf("AB_diagnosis", "C800"), "2"}}},
        {visit("A02", "GENHOSP", "C800", "W2", "M3"),
         "Processed",
         {},
         {{services, "2"},
          {"select max(s.ServiceNursingArea) from AB_PatientService s join AB_abstract a on "
           "a.AbstractID = s.AbstractID where a.ChartNumber = 'C800' and s.ServiceOccurrence = 2",
           "2WEST"},
          {rowsOf("AB_History", "C800"), "1"}}},
        {visit("A02", "GENHOSP", "C800", "W2", "M4"),
         "Processed",
         {},
         {{services, "2"}, {rowsOf("AB_History", "C800"), "1"}}},
        {visit("A12", "GENHOSP", "C800", "W2", "M5"),
         "Processed",
         {},
         {{services, "1"}, {rowsOf("AB_History", "C800"), "2"}}},
        // A coder saved the abstract: a cancelled transfer changes nothing.
        {visit("A12", "GENHOSP", "C800", "W1", "M5b"),
         "Not Processed",
         "Error: Abstract saved by a user or the Completed flag has been set. ChartNumber(C800), "
         "AdmitDate(2026-12-01), AdmitTime(09:00).",
         {{services, "1"}, {rowsOf("AB_History", "C800"), "3"}},
         "insert into AB_History (AbstractID, History, SavedBy) select AbstractID, 1, 'CODER' "
         "from AB_abstract where ChartNumber = 'C800'"},
        {visit("A04", "GENHOSP", "C801", "W1", "M6", Clinical),
         "Not Processed",
         "Error: A04 is reserved for Day Surgery or Emergency.",
         {{"select count(*)" + of("C801"), "0"}}},
        {visit("A04", "GENDS", "C802", "DS", "M7", Clinical),
         "Processed",
         {},
         {{"select a.CareType" + of("C802"), "2"}, {rowsOf("AB_diagnosis", "C802"), "2"}}},
        {visit("A04", "GENER", "C803", "ER", "M8", Clinical),
         "Processed",
         {},
         {{"select a.CareType" + of("C803"), "5"}, {rowsOf("AB_diagnosis", "C803"), "2"}}},
        // Bad input: each fails, and nothing of the message stays. A field
        // of 200 repetitions is more than the parser splits.
        {visit("A01", "GENHOSP", "C804", "W1", "M9", {"DG1|1||" + many.join(u'~')}),
         "Critical Error",
         "Critical Error: ParseString -- ",
         {{"select count(*)" + of("C804"), "0"}}},
        // An abstract holds 25 diagnoses.
        {visit("A01", "GENHOSP", "C804", "W1", "M9b", thirtyDiagnoses),
         "Critical Error",
         "Critical Error: Edit_Diagnosis -- ",
         {{"select count(*)" + of("C804"), "0"},
          {"select count(*) from AB_diagnosis where AbstractID not in (select AbstractID from "
           "AB_abstract)",
           "0"}}},
        {visit("A01", "GENHOSP", "C805", "W1", "M10", {"PV2|||Y"}),
         "Critical Error",
         "Critical Error: Edit_Therapeutic -- ",
         {{"select count(*)" + of("C805"), "0"},
          {"select count(*) from CM_CPI where ChartNumber = 'C805'", "0"}},
         "insert into HL7_FieldMapping (segmentid, Sequence, Sub_Sequence, Tri_Sequence, "
         "MapToTable, MapToField, IsUpdatable) values ('PV2', 3, 1, 0, 'AB_THERAPEUTIC', "
         "'NoSuchColumn', 'Y')"},
        {visit("A01", "GENHOSP", "C806", "W1", "M11", {"PV2|||MANY"}),
         "Critical Error",
         "Critical Error: Edit_ReproductiveCare -- ",
         {{"select count(*)" + of("C806"), "0"}},
         "update HL7_FieldMapping set MapToTable = 'AB_REPRODUCTIVECARE', MapToField = 'Gravida' "
         "where MapToField = 'NoSuchColumn'"},
        {visit("A02", "GENHOSP", "C807", "W2", "M12"),
         "Not Processed",
         "Error: ChartNumber(C807), AdmitDate(2026-12-01), AdmitTime(09:00) and "
         "Institution(GENHOSP) not found.",
         {{"select count(*)" + of("C807"), "0"}}},
        // The next message is processed normally.
        {visit("A01", "GENHOSP", "C808", "W1", "M13", Clinical),
         "Processed",
         {},
         {{rowsOf("AB_diagnosis", "C808"), "2"}},
         "delete from HL7_FieldMapping where MapToField = 'Gravida'"},
    };
}

// The whole script goes through one running program, with one hl7send connection per step, so the
// database can be checked between messages.
TEST(EndToEndAcuteTest, AdmissionsTransfersAndBadInputOverMllp)
{
    ServiceProcess service;
    // start returns an error text, and an empty text means the program is up with the SQLite
    // database ORVANE.
    ASSERT_EQ(service.start("Database1=ORVANE\r\nProvider=SQLite\r\nQuote=Y\r\n"), "");
    const QString db = service.databaseFile("ORVANE");
    const QList<Step> steps = script();
    for (int i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE(QStringLiteral("step %1").arg(i).toStdString());
        // Step i sends only once the program logs that it listens again after a dropped
        // connection, with i passed along, so no two senders overlap.
        ASSERT_TRUE(service.waitForLog("Listening...connection was dropped on ", i));
        QString error;
        // The setup SQL must land before the message is sent, because the message's outcome
        // depends on it.
        if (!step.before.isEmpty()) {
            sqliteRows(db, step.before, {}, &error);
            ASSERT_EQ(error, "");
        }
        const SendResult sent =
            sendWithHl7send(service.port(), {step.message}, true, service.home());
        ASSERT_EQ(sent.error, "");
        // Every step, whether processed, refused or a critical error, gets exactly one
        // acknowledgement.
        ASSERT_EQ(sent.acks.size(), 1);
        // The acknowledgement must name this message's control ID, which ties it to the step being
        // checked.
        expectAcknowledgement(sent.acks[0], controlId(step.message), '|', "acute");
        // The database checks run after the acknowledgement, so they see everything this message
        // changed and nothing from later steps.
        expectValues(db, step.checks);
    }
    // The program is stopped before the log is read, so the daily log and the message log are
    // complete.
    ASSERT_TRUE(service.stop());

    // Outcomes and log lines are gathered in step order, so expectLoggedSteps can match them
    // against the log's entries one message at a time.
    QStringList outcomes, logLines;
    for (const Step& step : steps) {
        outcomes << step.outcome;
        logLines << step.logLine;
    }
    expectLoggedSteps(service, db, outcomes, logLines);
}

} // namespace
} // namespace ovhl7::test
