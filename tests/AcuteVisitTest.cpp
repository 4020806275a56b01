// A visit's abstract after admission: discharges, updates, changes between
// outpatient and inpatient institutions, cancelled admissions and
// discharges, deleted visits, and the outpatient visits of institutions
// without abstracts, message by message as dispatch runs them on the
// reference database, once per backend.

#include "ReferenceDbFixture.h"
#include "common/MessageContext.h"
#include "support/ProgramFolder.h"
#include "support/ProgrammeMessage.h"

#include <gtest/gtest.h>
#include <tuple>

namespace ovhl7::test {
namespace {

// A message of a demo-site visit: the patient, the visit with its nursing
// area, admission type, service, discharge and disposition, and a
// diagnosis.
struct Visit
{
    // Each default is what most tests rely on: admission at GENHOSP, chart C900, admitted
    // 202612010900, which the error texts below read back as AdmitDate(2026-12-01) and
    // AdmitTime(09:00).
    QString event = QStringLiteral("A01");
    QString institution = QStringLiteral("GENHOSP");
    QString chart = QStringLiteral("C900");
    QString name = QStringLiteral("DOE^JANE");
    QString ward = QStringLiteral("W1");
    QString admitType = QStringLiteral("E");
    QString service = QStringLiteral("MED");
    QString admit = QStringLiteral("202612010900");
    // Empty discharge and disposition mean the message carries no discharge data; discharged() and
    // the tests fill them in when they need them.
    QString discharge = {};
    QString disposition = {};
    // The one DG1 segment is why every abstract created from these messages is expected to hold
    // exactly one diagnosis row.
    QStringList extra = {QStringLiteral("DG1|1||I20.0")};

    // Builds the message as MSH, EVN, PID and PV1, followed by whatever is in extra. The event
    // code appears in both MSH-9 and EVN, and the ward, institution, admit type, service,
    // disposition and admit and discharge times all go into PV1.
    QString text() const
    {
        QStringList lines{hl7Segment("MSH", {{3, "REG"},
                                             {4, "GENHOSP"},
                                             {7, "20261212093000"},
                                             {9, "ADT^" + event},
                                             {10, "CTRL"},
                                             {11, "P"},
                                             {12, "2.3"}}),
                          "EVN|" + event + "|20261212093000",
                          hl7Segment("PID", {{1, "1"},
                                             {3, chart + "^^^GENHOSP^MR"},
                                             {5, name},
                                             {7, "19700101"},
                                             {8, "F"},
                                             {15, "ENG"}}),
                          hl7Segment("PV1", {{1, "1"},
                                             {2, "I"},
                                             {3, ward + "^101^A^" + institution},
                                             {4, admitType},
                                             {7, "004777^ATTEND^AARON"},
                                             {10, service},
                                             {19, "E1"},
                                             {36, disposition},
                                             {44, admit},
                                             {45, discharge}})};
        // Extra segments follow PV1, so a test can add one, such as the ZCD segment in the
        // discharge test, without losing the default diagnosis.
        lines << extra;
        // Segments are joined with a carriage return, which is the HL7 segment separator.
        return lines.join(u'\r');
    }
};

// Starts from the defaults and overrides only the event, institution and chart, so two calls with
// the same chart describe the same visit with the same admit time.
Visit at(const char* event, const char* institution, const char* chart)
{
    Visit v;
    v.event = QLatin1String(event);
    v.institution = QLatin1String(institution);
    v.chart = QLatin1String(chart);
    return v;
}

// Takes the visit by value, so the caller's copy keeps no discharge. The default 202612051000 is
// read back by discharge() as "2026-12-05 10:00".
Visit discharged(Visit v, const char* when = "202612051000")
{
    v.discharge = QLatin1String(when);
    return v;
}

// The update warnings expected below end with this line ending. The error texts and the CPI volume
// warning do not.
const QString Crlf = QStringLiteral("\r\n");

class AcuteVisitTest : public ReferenceDbTest
{
  protected:
    // Sends the message through dispatch on the fixture's connection, using the folder's shared
    // context, and returns the result text. An empty string is how these tests recognise success.
    QString run(const Visit& v) { return runThroughDispatch(connection(), folder.ctx, v.text()); }
    // The chart's latest abstract; 0 when it has none.
    int abstractOf(const QString& chart)
    {
        // Because it takes the maximum id, an abstract created after another one for the same
        // chart is the one returned, which is how the tests find the new stay after a change of
        // care type.
        return count("select max(AbstractID) from AB_abstract where ChartNumber = ?", {chart});
    }
    QString discharge(int id)
    {
        // When DischargeDate is null the concatenation is null, and the tests then expect this to
        // read "<null>".
        return text("select GetDateString(DischargeDate) || ' ' || GetTimeString(DischargeTime) "
                    "from AB_abstract where AbstractID = ?",
                    {id});
    }
    // A history row saved by 'CODER' is what these tests use to make an abstract count as saved by
    // a user. The refusal cases insert the same row.
    void saveByUser(int id)
    {
        exec("insert into AB_History (AbstractID, History, SavedBy) values (?, 1, 'CODER')", {id});
    }
    // Whatever a refused message could have touched, as one text.
    QString snapshot()
    {
        QStringList parts;
        // Records a row count for each table as "table=n", so a refused message that adds or
        // removes rows changes the text.
        for (const char* t : {"AB_abstract", "ab_main", "AB_PatientService", "AB_diagnosis",
                              "AB_History", "CM_CPI", "AB_UserDefined"})
            parts << QStringLiteral("%1=%2")
                         .arg(QLatin1String(t))
                         .arg(count(
                             QStringLiteral("select count(*) from %1").arg(QLatin1String(t))));
        // Rows are ordered by AbstractID so that both backends give the same text. Each cell is
        // trimmed, and nulls become "-", so a changed discharge, care type, category or last event
        // shows up in the text.
        const ResultSet rs =
            select("select AbstractID, CareType, GetDateString(DischargeDate), "
                   "GetTimeString(DischargeTime), AdmitCategory, LastHL7Event from AB_abstract "
                   "order by AbstractID");
        for (const QVector<QVariant>& row : rs.rows) {
            QStringList cells;
            for (const QVariant& v : row)
                cells << (v.isNull() ? QStringLiteral("-") : v.toString().trimmed());
            parts << cells.join(u'/');
        }
        return parts.join(u' ');
    }

    // The context lives as long as the fixture and is reused by every run, so after each message a
    // test can read ctx.Event and ctx.CriticalText.
    ProgramFolder folder;
};

TEST_P(AcuteVisitTest, DischargeClosesTheAbstractAndWritesTheDischargeData)
{
    // Admission opens the abstract with no discharge and no user-defined row; both are checked
    // before the discharge message runs.
    ASSERT_EQ(run(at("A01", "GENHOSP", "C900")), "");
    const int id = abstractOf("C900");
    ASSERT_GT(id, 0);
    EXPECT_EQ(discharge(id), "<null>");
    EXPECT_EQ(count("select count(*) from AB_UserDefined where AbstractID = ?", {id}), 0);

    // The discharge carries disposition 01, leaves from ward W2 rather than the admission's W1,
    // and adds a ZCD segment whose field 17 holds USR1.
    Visit end = discharged(at("A03", "GENHOSP", "C900"));
    end.disposition = "01";
    end.ward = "W2";
    end.extra << hl7Segment("ZCD", {{1, "1"}, {17, "USR1"}});
    ASSERT_EQ(run(end), "");
    // A message can return an empty result and still set critical text, so the critical text is
    // checked on its own.
    EXPECT_EQ(folder.ctx.CriticalText.toStdString(), "");
    // The discharge closes the same abstract; it must not create a new one.
    EXPECT_EQ(abstractOf("C900"), id);
    EXPECT_EQ(discharge(id), "2026-12-05 10:00");
    // The disposition sent as "01" is expected to be stored as "04".
    EXPECT_EQ(text("select DischargeDisposition from AB_abstract where AbstractID = ?", {id}),
              "04");
    // The discharge date is written to ab_main as well as to the abstract.
    EXPECT_EQ(text("select GetDateString(DischargeDate) from ab_main where AbstractID = ?", {id}),
              "2026-12-05");
    EXPECT_EQ(text("select LastHL7Event from AB_abstract where AbstractID = ?", {id}), "A03");
    // The patient left from another ward: a service row of its own.
    EXPECT_EQ(count("select count(*) from AB_PatientService where AbstractID = ?", {id}), 2);
    // Ward W2 is expected to be stored as nursing area "2WEST". The update test expects the same
    // value for W2.
    EXPECT_EQ(text("select ServiceNursingArea from AB_PatientService where AbstractID = ? and "
                   "ServiceOccurrence = 2",
                   {id}),
              "2WEST");
    // User-defined fields are written at discharge.
    EXPECT_EQ(text("select UserField1 from AB_UserDefined where AbstractID = ?", {id}), "USR1");
}

TEST_P(AcuteVisitTest, DischargeWithoutAdmissionOrDischargeDataByCareType)
{
    // A visit never admitted is created discharged.
    ASSERT_EQ(run(discharged(at("A03", "GENHOSP", "C901"))), "");
    // The new abstract is discharged straight away, with care type 1, and takes its diagnosis from
    // the message's DG1 segment.
    const int id = abstractOf("C901");
    ASSERT_GT(id, 0);
    EXPECT_EQ(discharge(id), "2026-12-05 10:00");
    EXPECT_EQ(count("select CareType from AB_abstract where AbstractID = ?", {id}), 1);
    EXPECT_EQ(count("select count(*) from AB_diagnosis where AbstractID = ?", {id}), 1);

    // Emergency visits may end without a discharge date and time.
    ASSERT_EQ(run(at("A04", "GENER", "C902")), "");
    EXPECT_EQ(run(at("A03", "GENER", "C902")), "");
    EXPECT_EQ(text("select LastHL7Event from AB_abstract where ChartNumber = 'C902'"), "A03");
}

// A saved inpatient abstract takes the fields that may be updated (the
// service rows) and keeps the others (the admission category).
TEST_P(AcuteVisitTest, DischargeOfASavedInpatientAbstractWritesOnlyUpdatableFields)
{
    ASSERT_EQ(run(at("A01", "GENHOSP", "C903")), "");
    const int id = abstractOf("C903");
    // The abstract is marked as saved before the discharge, so the discharge must take the
    // update-only path.
    saveByUser(id);
    Visit end = discharged(at("A03", "GENHOSP", "C903"));
    // Both fields change. The admission category is expected to stay "U", and the service row is
    // expected to take the new service, stored as "20".
    end.admitType = "C";
    end.service = "SUR";
    ASSERT_EQ(run(end), "");
    EXPECT_EQ(text("select AdmitCategory from AB_abstract where AbstractID = ?", {id}), "U");
    EXPECT_EQ(text("select PatientService from AB_PatientService where AbstractID = ?", {id}),
              "20");
    EXPECT_EQ(discharge(id), "2026-12-05 10:00");
}

TEST_P(AcuteVisitTest, UpdateAppliesToTheVisitAndWarnsOnASavedAbstract)
{
    ASSERT_EQ(run(at("A01", "GENHOSP", "C904")), "");
    const int id = abstractOf("C904");
    // Same chart, institution and admit time as the admission, so the update finds the visit; only
    // the name and the ward change.
    Visit update = at("A08", "GENHOSP", "C904");
    update.name = "DOE^JOAN";
    update.ward = "W2";
    ASSERT_EQ(run(update), "");
    // The first name is the second component of "DOE^JOAN".
    EXPECT_EQ(text("select FirstName from CM_CPI where ChartNumber = 'C904'"), "JOAN");
    // An update overwrites the latest service row; it never opens one.
    EXPECT_EQ(count("select count(*) from AB_PatientService where AbstractID = ?", {id}), 1);
    EXPECT_EQ(text("select ServiceNursingArea from AB_PatientService where AbstractID = ?", {id}),
              "2WEST");
    EXPECT_EQ(text("select LastHL7Event from AB_abstract where AbstractID = ?", {id}), "A08");

    // Once the abstract is saved, the same update still changes the client index to JUNE, but it
    // leaves the admission category at "U" even though the admit type is now "C".
    saveByUser(id);
    update.admitType = "C";
    update.name = "DOE^JUNE";
    EXPECT_EQ(run(update), "Warning: Abstract saved by a user or the Completed flag has been set.  "
                           "Updated CPI and Abstract updatable fields." +
                               Crlf);
    EXPECT_EQ(text("select FirstName from CM_CPI where ChartNumber = 'C904'"), "JUNE");
    EXPECT_EQ(text("select AdmitCategory from AB_abstract where AbstractID = ?", {id}), "U");
}

// Without a visit, the event's special echo decides what an update does.
TEST_P(AcuteVisitTest, UpdateWithoutVisitFollowsTheSpecialEcho)
{
    // Under echo "I" an update without a visit creates one. With discharge data it is created
    // discharged and recorded as A03; without it, it is recorded as A01.
    exec("update HL7_Event set SpecialEcho = 'I' where Event = 'A08'");
    ASSERT_EQ(run(discharged(at("A08", "GENHOSP", "C905"))), "");
    // The context keeps the event as A08 even though the stored last event is A03.
    EXPECT_EQ(folder.ctx.Event, "A08");
    int id = abstractOf("C905");
    ASSERT_GT(id, 0);
    EXPECT_EQ(discharge(id), "2026-12-05 10:00");
    EXPECT_EQ(text("select LastHL7Event from AB_abstract where AbstractID = ?", {id}), "A03");

    ASSERT_EQ(run(at("A08", "GENHOSP", "C906")), "");
    EXPECT_EQ(folder.ctx.Event, "A08");
    id = abstractOf("C906");
    ASSERT_GT(id, 0);
    EXPECT_EQ(discharge(id), "<null>");
    EXPECT_EQ(text("select LastHL7Event from AB_abstract where AbstractID = ?", {id}), "A01");

    // "C": the client index only, with a warning that the visit is missing.
    exec("update HL7_Event set SpecialEcho = 'C' where Event = 'A08'");
    EXPECT_EQ(run(at("A08", "GENHOSP", "C907")),
              "Warning: ChartNumber(C907), AdmitDate(2026-12-01), AdmitTime(09:00) and "
              "Institution(GENHOSP) not found. Updated CPI." +
                  Crlf);
    // Only the client index row is written; no abstract exists for the chart.
    EXPECT_EQ(count("select count(*) from CM_CPI where ChartNumber = 'C907'"), 1);
    EXPECT_EQ(abstractOf("C907"), 0);
}

TEST_P(AcuteVisitTest, OutpatientBecomesInpatient)
{
    // An open emergency visit is closed on its admit date (the demo site's
    // A06 echo "K") and the inpatient stay is admitted.
    ASSERT_EQ(run(at("A04", "GENER", "C910")), "");
    const int er = abstractOf("C910");
    Visit change = at("A06", "GENHOSP", "C910");
    // The inpatient admission is set for 14:00 on the same day, and the emergency abstract is
    // expected to close with that date, 2026-12-01.
    change.admit = "202612011400";
    ASSERT_EQ(run(change), "");
    EXPECT_EQ(folder.ctx.Event, "A06");
    EXPECT_EQ(
        text("select GetDateString(DischargeDate) from AB_abstract where AbstractID = ?", {er}),
        "2026-12-01");
    // abstractOf now returns the newer id, so a result different from the emergency abstract
    // proves that a second abstract was created.
    const int stay = abstractOf("C910");
    ASSERT_NE(stay, er);
    EXPECT_EQ(count("select CareType from AB_abstract where AbstractID = ?", {stay}), 1);
    EXPECT_EQ(text("select LastHL7Event from AB_abstract where AbstractID = ?", {stay}), "A01");
    EXPECT_EQ(count("select count(*) from AB_diagnosis where AbstractID = ?", {stay}), 1);

    // A day-surgery visit of the same day is taken back under echo "N".
    exec("update HL7_Event set SpecialEcho = 'N' where Event = 'A06'");
    ASSERT_EQ(run(at("A04", "GENDS", "C911")), "");
    const int ds = abstractOf("C911");
    // The same A06 message is reused for chart C911 and carries discharge data, so the stay is
    // created and closed in one message, with last event A03.
    change.chart = "C911";
    ASSERT_EQ(run(discharged(change)), "");
    // Under echo "N" the day-surgery abstract and its diagnosis rows are gone, not closed.
    EXPECT_EQ(count("select count(*) from AB_abstract where AbstractID = ?", {ds}), 0);
    EXPECT_EQ(count("select count(*) from AB_diagnosis where AbstractID = ?", {ds}), 0);
    const int dsStay = abstractOf("C911");
    EXPECT_EQ(count("select CareType from AB_abstract where AbstractID = ?", {dsStay}), 1);
    EXPECT_EQ(discharge(dsStay), "2026-12-05 10:00");
    EXPECT_EQ(text("select LastHL7Event from AB_abstract where AbstractID = ?", {dsStay}), "A03");
}

TEST_P(AcuteVisitTest, InpatientBecomesOutpatient)
{
    ASSERT_EQ(run(at("A01", "GENHOSP", "C912")), "");
    const int stay = abstractOf("C912");
    // A07 with discharge data at GENDS removes the inpatient abstract along with its ab_main and
    // service rows, and creates an outpatient abstract with care type 2 that is already
    // discharged.
    ASSERT_EQ(run(discharged(at("A07", "GENDS", "C912"))), "");
    EXPECT_EQ(folder.ctx.Event, "A07");
    EXPECT_EQ(count("select count(*) from AB_abstract where AbstractID = ?", {stay}), 0);
    EXPECT_EQ(count("select count(*) from AB_PatientService where AbstractID = ?", {stay}), 0);
    EXPECT_EQ(count("select count(*) from ab_main where AbstractID = ?", {stay}), 0);
    const int visit = abstractOf("C912");
    EXPECT_EQ(count("select CareType from AB_abstract where AbstractID = ?", {visit}), 2);
    EXPECT_EQ(discharge(visit), "2026-12-05 10:00");

    // Without discharge data the outpatient visit is registered.
    ASSERT_EQ(run(at("A01", "GENHOSP", "C913")), "");
    // Without discharge data at GENER, exactly one abstract is left for the chart. It has care
    // type 5 and last event A04, as if the visit had been registered with A04.
    ASSERT_EQ(run(at("A07", "GENER", "C913")), "");
    EXPECT_EQ(count("select count(*) from AB_abstract where ChartNumber = 'C913'"), 1);
    EXPECT_EQ(count("select CareType from AB_abstract where ChartNumber = 'C913'"), 5);
    EXPECT_EQ(text("select LastHL7Event from AB_abstract where ChartNumber = 'C913'"), "A04");
}

TEST_P(AcuteVisitTest, CancelledAdmissionsAndDeletedVisitsTakeTheAbstractAway)
{
    // The same chart C920 is admitted again on each pass, which only works if the previous pass
    // removed the abstract.
    for (const char* event : {"A11", "A32", "A23"}) {
        SCOPED_TRACE(event);
        // Clears history rows before each pass, so that the history count checked for this pass's
        // abstract starts clean.
        exec("delete from AB_History");
        ASSERT_EQ(run(at("A01", "GENHOSP", "C920")), "");
        const int id = abstractOf("C920");
        // Only the deletion A23 is tried on a saved abstract; the refusal cases show that A32 on a
        // saved abstract is refused.
        if (QLatin1String(event) == QLatin1String("A23"))
            saveByUser(id); // deleted whatever its state
        ASSERT_EQ(run(at(event, "GENHOSP", "C920")), "");
        for (const char* t : {"AB_abstract", "ab_main", "AB_PatientService", "AB_diagnosis",
                              "AB_Provider", "AB_History"})
            EXPECT_EQ(count(QStringLiteral("select count(*) from %1 where AbstractID = ?")
                                .arg(QLatin1String(t)),
                            {id}),
                      0)
                << t;
    }
    // The visit can be admitted again.
    EXPECT_EQ(run(at("A01", "GENHOSP", "C920")), "");
    // The client index row survives the cancellations and is not duplicated by the new admission.
    EXPECT_EQ(count("select count(*) from CM_CPI where ChartNumber = 'C920'"), 1);
}

TEST_P(AcuteVisitTest, CancelledDischargeReopensTheVisitOrTakesItBack)
{
    ASSERT_EQ(run(at("A01", "GENHOSP", "C930")), "");
    const int id = abstractOf("C930");
    Visit end = discharged(at("A03", "GENHOSP", "C930"));
    end.disposition = "01";
    ASSERT_EQ(run(end), "");
    // A13 under the site's default echo reopens the visit. Both discharge dates and the
    // disposition return to null, and the diagnosis stays.
    ASSERT_EQ(run(at("A13", "GENHOSP", "C930")), "");
    EXPECT_EQ(discharge(id), "<null>");
    EXPECT_EQ(text("select DischargeDisposition from AB_abstract where AbstractID = ?", {id}),
              "<null>");
    EXPECT_EQ(text("select DischargeDate from ab_main where AbstractID = ?", {id}), "<null>");
    EXPECT_EQ(count("select count(*) from AB_diagnosis where AbstractID = ?", {id}), 1);
    // Discharged again, later.
    ASSERT_EQ(run(discharged(at("A03", "GENHOSP", "C930"), "202612061100")), "");
    EXPECT_EQ(discharge(id), "2026-12-06 11:00");

    // "Y" reopens an inpatient visit too, but takes an outpatient one back.
    exec("update HL7_Event set SpecialEcho = 'Y' where Event = 'A13'");
    ASSERT_EQ(run(at("A13", "GENHOSP", "C930")), "");
    EXPECT_EQ(discharge(id), "<null>");
    ASSERT_EQ(run(at("A04", "GENDS", "C931")), "");
    const int ds = abstractOf("C931");
    ASSERT_EQ(run(discharged(at("A03", "GENDS", "C931"))), "");
    // The day-surgery abstract is removed, not reopened.
    ASSERT_EQ(run(at("A13", "GENDS", "C931")), "");
    EXPECT_EQ(count("select count(*) from AB_abstract where AbstractID = ?", {ds}), 0);

    // Day surgery with "D", emergency with "B".
    for (const auto& [echo, institution, chart] :
         {std::tuple{"D", "GENDS", "C932"}, std::tuple{"B", "GENER", "C933"}}) {
        SCOPED_TRACE(echo);
        // The echo is bound as a parameter. Each pass leaves A13 set to its echo, so the last pass
        // leaves "B".
        exec("update HL7_Event set SpecialEcho = ? where Event = 'A13'", {QLatin1String(echo)});
        ASSERT_EQ(run(at("A04", institution, chart)), "");
        ASSERT_EQ(run(discharged(at("A03", institution, chart))), "");
        ASSERT_EQ(run(at("A13", institution, chart)), "");
        EXPECT_EQ(abstractOf(QLatin1String(chart)), 0);
    }
}

// Outpatients of an institution without abstracts: the client index and
// the visit record, nothing else.
TEST_P(AcuteVisitTest, OutpatientVisitsWithoutAbstractAreRecordedAsVisits)
{
    // GENCLINIC produces no abstract; only the client index and one ab_main row record the visit.
    ASSERT_EQ(run(at("A04", "GENCLINIC", "C940")), "");
    EXPECT_EQ(count("select count(*) from CM_CPI where ChartNumber = 'C940'"), 1);
    // Counts the whole table, so this also proves that no abstract was created for any chart.
    EXPECT_EQ(count("select count(*) from AB_abstract"), 0);
    // A query template filled with a column or aggregate on each use, always for chart C940.
    const QString main = "select %1 from ab_main where ChartNumber = 'C940'";
    EXPECT_EQ(count(main.arg("count(*)")), 1);
    EXPECT_EQ(count(main.arg("AppType")), 2);
    EXPECT_EQ(text(main.arg("CareType")), "N");
    EXPECT_EQ(text(main.arg("HL7Event")), "A04");
    // The visit row must point to the client index row of the same chart.
    EXPECT_EQ(count(main.arg("PatientID")),
              count("select PatientID from CM_CPI where ChartNumber = 'C940'"));
    // The CPI volume counter for HospitalID 1 goes up with each registration, discharge and
    // reopening: 1, 2 and then 3.
    EXPECT_EQ(count("select Updated from CM_CPIVolume where HospitalID = 1"), 1);

    ASSERT_EQ(run(discharged(at("A03", "GENCLINIC", "C940"))), "");
    EXPECT_EQ(count(main.arg("count(*)")), 1);
    EXPECT_EQ(text(main.arg("GetDateString(DischargeDate)")), "2026-12-05");
    EXPECT_EQ(text(main.arg("HL7Event")), "A03");
    EXPECT_EQ(count("select Updated from CM_CPIVolume where HospitalID = 1"), 2);

    // A cancelled discharge reopens the visit.
    ASSERT_EQ(run(at("A13", "GENCLINIC", "C940")), "");
    EXPECT_EQ(text(main.arg("DischargeDate")), "<null>");
    EXPECT_EQ(text(main.arg("HL7Event")), "A13");
    EXPECT_EQ(count("select Updated from CM_CPIVolume where HospitalID = 1"), 3);

    // A cancelled visit goes; it counts no volume and answers nothing.
    EXPECT_EQ(run(at("A11", "GENCLINIC", "C940")), "");
    // The cancellation removes the visit row but keeps the client index row, and the volume stays
    // at 3.
    EXPECT_EQ(count(main.arg("count(*)")), 0);
    EXPECT_EQ(count("select count(*) from CM_CPI where ChartNumber = 'C940'"), 1);
    EXPECT_EQ(count("select Updated from CM_CPIVolume where HospitalID = 1"), 3);

    // The volume text is the visit's result.
    exec("delete from HL7_Hospital where HospitalID = 1");
    EXPECT_EQ(run(at("A01", "GENCLINIC", "C941")), "Warning: No CPI volume for HospitalID(1).");
    EXPECT_EQ(count("select count(*) from ab_main where ChartNumber = 'C941'"), 1);
}

// A07 at an institution without abstracts takes over the patient's
// inpatient stay of another institution.
TEST_P(AcuteVisitTest, OutpatientWithoutAbstractTakesOverAnInpatientStay)
{
    ASSERT_EQ(run(at("A01", "GENHOSP", "C942")), "");
    const int stay = abstractOf("C942");
    // The stay's abstract is removed and the clinic visit is recorded in ab_main as an A04 with
    // AppType 2.
    ASSERT_EQ(run(at("A07", "GENCLINIC", "C942")), "");
    EXPECT_EQ(folder.ctx.Event, "A07");
    EXPECT_EQ(count("select count(*) from AB_abstract where AbstractID = ?", {stay}), 0);
    EXPECT_EQ(count("select AppType from ab_main where ChartNumber = 'C942'"), 2);
    EXPECT_EQ(text("select HL7Event from ab_main where ChartNumber = 'C942'"), "A04");

    ASSERT_EQ(run(at("A01", "GENHOSP", "C943")), "");
    // With discharge data the taken-over visit is recorded as A03 with its discharge date, and no
    // abstract is left for the chart.
    ASSERT_EQ(run(discharged(at("A07", "GENCLINIC", "C943"))), "");
    EXPECT_EQ(abstractOf("C943"), 0);
    EXPECT_EQ(text("select HL7Event from ab_main where ChartNumber = 'C943'"), "A03");
    EXPECT_EQ(text("select GetDateString(DischargeDate) from ab_main where ChartNumber = 'C943'"),
              "2026-12-05");
}

// Every refusal leaves the database as it was; each case has its own chart.
struct Refusal
{
    // Shown by SCOPED_TRACE, so a failure names the case.
    const char* name;
    QList<Visit> before; // processed first
    const char* sql;     // then run, with the chart's latest abstract bound (empty: none)
    // The message expected to be refused, with its exact result text in expected.
    Visit message;
    QString expected;
};

QList<Refusal> refusals()
{
    // A discharge with a date but no time.
    Visit missingTime = at("A03", "GENHOSP", "C950");
    missingTime.discharge = "20261205";
    // The visit of C954 sent under the chart number of another patient.
    Visit otherChart = at("A08", "GENHOSP", "C966");
    // Bound to the latest abstract of the message's chart before the refused message runs.
    const char* savedByUser =
        "insert into AB_History (AbstractID, History, SavedBy) values (?, 1, 'CODER')";
    // Both templates take the chart and, for notFound, the institution, and use the default admit
    // date and time.
    const QString notFound = "Error: ChartNumber(%1), AdmitDate(2026-12-01), AdmitTime(09:00) "
                             "and Institution(%2) not found.";
    const QString saved = "Error: Abstract saved by a user or the Completed flag has been set. "
                          "ChartNumber(%1), AdmitDate(2026-12-01), AdmitTime(09:00).";
    return {
        {"DischargeWithoutTime",
         {at("A01", "GENHOSP", "C950")},
         "",
         missingTime,
         "Error: Missing Discharge Date/Time."},
        {"SecondDischarge",
         {at("A01", "GENHOSP", "C951"), discharged(at("A03", "GENHOSP", "C951"))},
         "",
         discharged(at("A03", "GENHOSP", "C951"), "202612061000"),
         "Error: ChartNumber(C951), AdmitDate(2026-12-01) and AdmitTime(09:00) already "
         "discharged."},
        {"DischargeOfSavedOutpatientAbstract",
         {at("A04", "GENDS", "C952")},
         savedByUser,
         discharged(at("A03", "GENDS", "C952")),
         saved.arg("C952")},
        {"UpdateWithoutVisit",
         {},
         "",
         at("A08", "GENHOSP", "C953"),
         notFound.arg("C953", "GENHOSP")},
        {"UpdateToAnotherExistingChart",
         {at("A01", "GENHOSP", "C954"), at("A28", "GENHOSP", "C966")},
         "",
         otherChart,
         notFound.arg("C966", "GENHOSP")},
        {"InpatientToInpatient",
         {at("A01", "GENHOSP", "C955")},
         "",
         at("A06", "GENHOSP", "C955"),
         "Error: A06 can't change inpatient to inpatient."},
        {"SavedOutpatientToInpatient",
         {at("A04", "GENER", "C956")},
         savedByUser,
         at("A06", "GENHOSP", "C956"),
         "Error: The outpatient abstract has been saved by user."},
        {"SavedInpatientToOutpatient",
         {at("A01", "GENHOSP", "C957")},
         savedByUser,
         at("A07", "GENER", "C957"),
         "Error: The inpatient abstract has been saved by user."},
        {"A06AtOutpatientInstitution",
         {},
         "",
         at("A06", "GENER", "C958"),
         "Error: A06 expects an inpatient institution number."},
        {"A07AtInpatientInstitution",
         {},
         "",
         at("A07", "GENHOSP", "C958"),
         "Error: A07 expects an outpatient institution number."},
        {"CancelAdmissionOfUnknownChart",
         {},
         "",
         at("A11", "GENHOSP", "C959"),
         notFound.arg("C959", "GENHOSP")},
        {"CancelAdmissionOfSavedAbstract",
         {at("A01", "GENHOSP", "C960")},
         savedByUser,
         at("A32", "GENHOSP", "C960"),
         saved.arg("C960")},
        {"CancelAdmissionOfCompletedAbstract",
         {at("A01", "GENHOSP", "C961")},
         "update AB_abstract set IsCompleteLevel1 = 0 where AbstractID = ?",
         at("A11", "GENHOSP", "C961"),
         "Error: ChartNumber(C961), AdmitDate(2026-12-01) and AdmitTime(09:00) and "
         "Institution(GENHOSP) IsCompleted flag is not N."},
        {"CancelDischargeOfUnknownVisit",
         {},
         "",
         at("A13", "GENHOSP", "C962"),
         notFound.arg("C962", "GENHOSP")},
        {"CancelDischargeNeverDischarged",
         {at("A01", "GENHOSP", "C963")},
         "",
         at("A13", "GENHOSP", "C963"),
         "Error: ChartNumber(C963), AdmitDate(2026-12-01) and AdmitTime(09:00) hasn't "
         "discharged."},
        {"CancelDischargeOfSavedAbstract",
         {at("A01", "GENHOSP", "C964"), discharged(at("A03", "GENHOSP", "C964"))},
         savedByUser,
         at("A13", "GENHOSP", "C964"),
         saved.arg("C964")},
        {"DeleteUnknownVisit",
         {},
         "",
         at("A23", "GENHOSP", "C965"),
         notFound.arg("C965", "GENHOSP")},
        {"OutpatientTakesOverItsOwnInstitution",
         {},
         "insert into AB_abstract (ChartNumber, HospitalID, InstitutionNumber, CareType, "
         "AdmitDate, AdmitTime, IsCompleted, IsCompleteLevel1) values ('C967', 1, 1004, 1, "
         "'2026-11-01', '08:00', 1, 1)",
         at("A07", "GENCLINIC", "C967"),
         "Error: ChartNumber(C967), AdmitDate(2026-12-01), AdmitTime(09:00) and "
         "institution(GENCLINIC)  is already admitted in this institution(GENCLINIC)."},
        {"OutpatientTakesOverAnOutpatientAbstract",
         {at("A04", "GENER", "C968")},
         "",
         at("A07", "GENCLINIC", "C968"),
         "Error: Patient was not admitted in DAD."},
        {"OutpatientTakesOverASavedAbstract",
         {at("A01", "GENHOSP", "C969")},
         savedByUser,
         at("A07", "GENCLINIC", "C969"),
         saved.arg("C969")},
    };
}

TEST_P(AcuteVisitTest, RefusalsChangeNothing)
{
    // All cases run in one test on one database. Each uses its own chart, so the messages sent
    // beforehand in one case cannot match another case's visit.
    for (const Refusal& r : refusals()) {
        SCOPED_TRACE(r.name);
        for (const Visit& v : r.before)
            ASSERT_EQ(run(v), "");
        const QString sql = QLatin1String(r.sql);
        // Statements containing '?' get the chart's latest abstract bound, which is 0 when the
        // chart has none.
        if (sql.contains(u'?'))
            exec(sql, {abstractOf(r.message.chart)});
        else if (!sql.isEmpty())
            exec(sql);
        // The snapshot is taken after the setup messages and SQL, so only the refused message is
        // measured.
        const QString before = snapshot();
        // Compared as std::string, so a mismatch is printed as readable text.
        EXPECT_EQ(run(r.message).toStdString(), r.expected.toStdString());
        EXPECT_EQ(folder.ctx.CriticalText.toStdString(), "");
        // The whole snapshot must be unchanged, so a refusal that leaves any partial write behind
        // fails here.
        EXPECT_EQ(snapshot().toStdString(), before.toStdString());
    }
}

// Every test runs once on SQLite and once on PostgreSQL, and backendParamName supplies the name of
// each instance.
INSTANTIATE_TEST_SUITE_P(Backends, AcuteVisitTest,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendParamName);

} // namespace
} // namespace ovhl7::test
