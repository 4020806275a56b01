// A whole acute visit over MLLP against the running program: admitted,
// transferred, updated, discharged, its discharge cancelled and sent again,
// a cancelled admission refused once the abstract is completed, and the
// visit deleted. Bad input on the way (a discharge before the admission,
// a cancelled discharge of an open visit, unknown charts, a chart number
// that belongs to another patient) is answered "AA" with its error, changes
// nothing, and the next message is processed.

#include "support/AcknowledgementCheck.h"
#include "support/LoggedSteps.h"
#include "support/SampleMessages.h"
#include "support/ServiceProcess.h"
#include "support/SqliteRows.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace ovhl7::test {
namespace {

struct Message
{
    QString event;
    QString chart = QStringLiteral("C850");
    QString ward = QStringLiteral("W1");
    QString name = QStringLiteral("DOE^JANE");
    QString discharge = {};
    QString disposition = {};
    QString admissionType = QStringLiteral("E"); // PV1-4
    QString sex = QStringLiteral("F");           // PID-8

    QByteArray text(const QString& control) const
    {
        // PV1: 3 location, 4 admission type, 7 attending, 10 service,
        // 19 encounter, 36 disposition, 44 admit, 45 discharge.
        QStringList pv1(46);
        pv1[0] = QStringLiteral("PV1");
        pv1[1] = QStringLiteral("1");
        pv1[2] = QStringLiteral("I");
        pv1[3] = ward + QStringLiteral("^101^A^GENHOSP");
        pv1[4] = admissionType;
        pv1[7] = QStringLiteral("004777^ATTEND^AARON");
        pv1[10] = QStringLiteral("MED");
        pv1[19] = QStringLiteral("E1");
        pv1[36] = disposition;
        pv1[44] = QStringLiteral("202612010900");
        pv1[45] = discharge;
        const QStringList lines{"MSH|^~\\&|REG|GENHOSP|OVHL7|ORVANE|20261212093000||ADT^" + event +
                                    "|" + control + "|P|2.3",
                                "EVN|" + event + "|20261212093000",
                                "PID|1||" + chart + "^^^GENHOSP^MR||" + name + "||19700101|" + sex +
                                    "|||||||ENG",
                                pv1.join(u'|'), QStringLiteral("DG1|1||I20.0")};
        return lines.join(u'\r').toLatin1() + '\r';
    }
};

Message msg(const char* event)
{
    Message m;
    m.event = QLatin1String(event);
    return m;
}

Message chart(Message m, const char* number)
{
    m.chart = QLatin1String(number);
    return m;
}

// Discharged from the ward the patient was transferred to.
Message discharged(Message m, const char* when)
{
    m.ward = QStringLiteral("W2");
    m.discharge = QLatin1String(when);
    m.disposition = QStringLiteral("01");
    return m;
}

using Check = ValueCheck;

struct Step
{
    Message message;
    QString outcome; // "Processed" or "Not Processed"
    QString logLine; // a line of the daily log that starts so (empty: none)
    QList<Check> checks;
    QString before = {}; // run on the database before the message
};

const QString Abstracts = "select count(*) from AB_abstract where ChartNumber = 'C850'";
const QString Services = "select count(*) from AB_PatientService s join AB_abstract a on "
                         "a.AbstractID = s.AbstractID where a.ChartNumber = 'C850'";
const QString Discharge = "select coalesce(DischargeDate || ' ' || substr(DischargeTime, 1, 5), "
                          "'-') from AB_abstract where ChartNumber = 'C850'";
const QString MainDischarge =
    "select coalesce(DischargeDate, '-') from ab_main where ChartNumber = 'C850'";

QList<Step> script()
{
    Message update = msg("A08");
    update.name = "DOE^JOAN";
    update.ward = "W2";
    const QString notFound = "Error: ChartNumber(%1), AdmitDate(2026-12-01), AdmitTime(09:00) "
                             "and Institution(GENHOSP) not found.";
    return {
        {msg("A01"), "Processed", {}, {{Abstracts, "1"}, {Services, "1"}, {Discharge, "-"}}},
        {[] {
             Message m = msg("A02");
             m.ward = "W2";
             return m;
         }(),
         "Processed",
         {},
         {{Services, "2"}}},
        {update,
         "Processed",
         {},
         {{"select FirstName from CM_CPI where ChartNumber = 'C850'", "JOAN"},
          {Services, "2"},
          {"select LastHL7Event from AB_abstract where ChartNumber = 'C850'", "A08"}}},
        // Saved by a coder: an update changes the client index and the
        // fields marked updatable, not the sex or the admission category.
        {[&] {
             Message m = update;
             m.name = "DOE^JOANNE";
             m.sex = "M";
             m.admissionType = "C";
             return m;
         }(),
         "Processed",
         "Warning: Abstract saved by a user or the Completed flag has been set.",
         {{"select FirstName from CM_CPI where ChartNumber = 'C850'", "JOANNE"},
          {"select Gender || ' ' || AdmitCategory from AB_abstract where ChartNumber = 'C850'",
           "F U"}},
         "insert into AB_History (AbstractID, History, SavedBy, SavedOn) select AbstractID, 1, "
         "'CODER', CURRENT_TIMESTAMP from AB_abstract where ChartNumber = 'C850'"},
        {discharged(msg("A03"), "202611300900"),
         "Not Processed",
         "Error: DischargeDateTime(2026-11-30 09:00) is less than AdmitDateTime(2026-12-01 "
         "09:00).",
         {{Discharge, "-"}, {MainDischarge, "-"}},
         "delete from AB_History where SavedBy = 'CODER'"}, // the coder's save undone
        {discharged(msg("A03"), "202612051000"),
         "Processed",
         {},
         {{Discharge, "2026-12-05 10:00"},
          {MainDischarge, "2026-12-05"},
          {Services, "2"},
          {"select DischargeDisposition from AB_abstract where ChartNumber = 'C850'", "04"}}},
        {discharged(msg("A03"), "202612061000"),
         "Not Processed",
         "Error: ChartNumber(C850), AdmitDate(2026-12-01) and AdmitTime(09:00) already "
         "discharged.",
         {{Discharge, "2026-12-05 10:00"}}},
        {msg("A13"), "Processed", {}, {{Discharge, "-"}, {MainDischarge, "-"}, {Services, "2"}}},
        {msg("A13"),
         "Not Processed",
         "Error: ChartNumber(C850), AdmitDate(2026-12-01) and AdmitTime(09:00) hasn't "
         "discharged.",
         {{Discharge, "-"}}},
        {discharged(msg("A03"), "202612061100"),
         "Processed",
         {},
         {{Discharge, "2026-12-06 11:00"}, {MainDischarge, "2026-12-06"}}},
        {chart(msg("A11"), "C859"),
         "Not Processed",
         notFound.arg("C859"),
         {{"select count(*) from CM_CPI where ChartNumber = 'C859'", "0"}}},
        {chart(msg("A28"), "C851"),
         "Processed",
         {},
         {{"select count(*) from CM_CPI where ChartNumber = 'C851'", "1"}}},
        // The visit sent under the chart number of another patient.
        {chart(update, "C851"),
         "Not Processed",
         notFound.arg("C851"),
         {{"select count(*) from AB_abstract where ChartNumber = 'C851'", "0"},
          {"select FirstName from CM_CPI where ChartNumber = 'C851'", "JANE"},
          {Abstracts, "1"}}},
        // An admission cancelled while the abstract is open goes.
        {chart(msg("A01"), "C852"),
         "Processed",
         {},
         {{"select count(*) from AB_abstract where ChartNumber = 'C852'", "1"}}},
        {chart(msg("A11"), "C852"),
         "Processed",
         {},
         {{"select count(*) from AB_abstract where ChartNumber = 'C852'", "0"},
          {"select count(*) from ab_main where ChartNumber = 'C852'", "0"}}},
        // Completed by the coder: the cancelled admission is refused.
        {msg("A11"),
         "Not Processed",
         "Error: ChartNumber(C850), AdmitDate(2026-12-01) and AdmitTime(09:00) and "
         "Institution(GENHOSP) IsCompleted flag is not N.",
         {{Abstracts, "1"}, {Services, "2"}},
         "update AB_abstract set IsCompleted = 0 where ChartNumber = 'C850'"},
        {msg("A23"),
         "Processed",
         {},
         {{Abstracts, "0"},
          {"select count(*) from AB_PatientService", "0"},
          {"select count(*) from AB_diagnosis", "0"},
          {"select count(*) from ab_main where ChartNumber = 'C850'", "0"},
          {"select count(*) from CM_CPI where ChartNumber = 'C850'", "1"}}},
        {chart(msg("A01"), "C853"),
         "Processed",
         {},
         {{"select count(*) from AB_abstract where ChartNumber = 'C853'", "1"}}},
    };
}

TEST(EndToEndVisitTest, WholeVisitWithItsCorrectionsOverMllp)
{
    ServiceProcess service;
    ASSERT_EQ(service.start("Database1=ORVANE\r\nProvider=SQLite\r\nQuote=Y\r\n"), "");
    const QString db = service.databaseFile("ORVANE");
    const QList<Step> steps = script();
    for (int i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE(QStringLiteral("step %1 %2").arg(i).arg(step.message.event).toStdString());
        ASSERT_TRUE(service.waitForLog("Listening...connection was dropped on ", i));
        QString error;
        if (!step.before.isEmpty()) {
            sqliteRows(db, step.before, {}, &error);
            ASSERT_EQ(error, "");
        }
        const QByteArray message = step.message.text(QStringLiteral("V%1").arg(i));
        const SendResult sent = sendWithHl7send(service.port(), {message}, true, service.home());
        ASSERT_EQ(sent.error, "");
        ASSERT_EQ(sent.acks.size(), 1);
        expectAcknowledgement(sent.acks[0], controlId(message), '|', "visit");
        expectValues(db, step.checks);
    }
    ASSERT_TRUE(service.stop());

    QStringList outcomes, logLines;
    for (const Step& step : steps) {
        outcomes << step.outcome;
        logLines << step.logLine;
    }
    expectLoggedSteps(service, db, outcomes, logLines);
}

} // namespace
} // namespace ovhl7::test
