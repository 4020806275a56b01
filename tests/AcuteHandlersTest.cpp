// Admission, transfers and cancelled transfers of the acute and ambulatory
// institutions on the reference database, message by message as dispatch
// runs them, with the abstract checked after each one; once per backend.

#include "ReferenceDbFixture.h"
#include "acute/AbstractProcedures.h"
#include "common/MessageContext.h"
#include "support/ProgramFolder.h"
#include "support/ProgrammeMessage.h"

#include <gtest/gtest.h>

namespace ovhl7::test {
namespace {

// A visit message of the demo site: the patient, the visit (nursing area,
// institution, admit time), a diagnosis, a note.
struct Visit
{
    // The trigger event, written both into MSH-9 after "ADT^" and as the first field of EVN so the
    // two always agree; visit() replaces the "A01" default.
    QString event = QStringLiteral("A01");
    // The fourth component of PV1-3; the tests switch it to "GENDS" or "GENER" to get the
    // day-surgery or emergency abstracts (stored care types 2 and 5).
    QString institution = QStringLiteral("GENHOSP");
    // The first component of PID-3, the chart number by which abstractOf() and the count queries
    // find the abstract.
    QString chart = QStringLiteral("C700");
    QString ward = QStringLiteral("W1");
    // PV1-44 as yyyyMMddhhmm: "202612010900" is stored as AdmitDate 2026-12-01 and AdmitTime
    // 09:00, the values quoted back in every refusal.
    QString admit = QStringLiteral("202612010900");
    // Segments placed after PV1; the admission tests count the two diagnoses and the one note they
    // add by default, so extending this list changes those expectations.
    QStringList extra = {QStringLiteral("DG1|1||I20.0"), QStringLiteral("DG1|2||I10"),
                         QStringLiteral("NTE|1||Admitted from emergency")};

    // Builds the message from numbered field pairs; positions left out are empty, as the "||" runs
    // in the PV1 strings of the editor tests show.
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
                                             {5, "DOE^JANE"},
                                             {7, "19700101"},
                                             {8, "F"},
                                             {15, "ENG"}}),
                          hl7Segment("PV1", {{1, "1"},
                                             {2, "I"},
                                             {3, ward + "^101^A^" + institution},
                                             {4, "E"},
                                             {7, "004777^ATTEND^AARON"},
                                             {10, "MED"},
                                             {17, "5120^CUTTER^CARL"},
                                             {19, "E1"},
                                             {44, admit}})};
        // The extra segments always follow PV1, so a PR1, PV2 or ZCD appended by a test is read
        // after the visit segment.
        lines << extra;
        // HL7 separates segments with a carriage return, not a newline.
        return lines.join(u'\r');
    }
};

// The default visit with only the event and the PV1-3 nursing-area component changed; other fields
// are adjusted on the returned copy.
Visit visit(const char* event, const char* ward = "W1")
{
    Visit v;
    v.event = QLatin1String(event);
    v.ward = QLatin1String(ward);
    return v;
}

class AcuteHandlersTest : public ReferenceDbTest
{
  protected:
    // An empty result means the message was accepted; a refusal comes back as one "Error: ..."
    // line. folder.ctx persists between runs within a test, so it reflects the last message.
    QString run(const Visit& v) { return runThroughDispatch(connection(), folder.ctx, v.text()); }
    // count() returns the selected value itself, so this yields the abstract's identifier when the
    // chart has exactly one abstract; callers assert it is above 0.
    int abstractOf(const QString& chart)
    {
        return count("select AbstractID from AB_abstract where ChartNumber = ?", {chart});
    }
    int services(int id)
    {
        return count("select count(*) from AB_PatientService where AbstractID = ?", {id});
    }

    // The program folder whose context every run in a test shares.
    ProgramFolder folder;
};

TEST_P(AcuteHandlersTest, AdmissionCreatesTheAbstractWithItsRows)
{
    ASSERT_EQ(run(visit("A01")), "");
    EXPECT_EQ(folder.ctx.CriticalText.toStdString(), "");
    const int id = abstractOf("C700");
    ASSERT_GT(id, 0);
    EXPECT_EQ(folder.ctx.AbstractID, id);
    EXPECT_EQ(count("select count(*) from CM_CPI where ChartNumber = 'C700'"), 1);
    EXPECT_EQ(count("select PatientID from AB_abstract where AbstractID = ?", {id}),
              folder.ctx.PatientID);
    // PV1-4 is "E" in every visit.
    EXPECT_EQ(text("select AdmitCategory from AB_abstract where AbstractID = ?", {id}), "U");
    EXPECT_EQ(text("select Gender from AB_abstract where AbstractID = ?", {id}), "F");
    EXPECT_EQ(count("select CareType from AB_abstract where AbstractID = ?", {id}), 1);
    // The admit date comes from PV1-44, not from the message or event time.
    EXPECT_EQ(text("select GetDateString(AdmitDate) from AB_abstract where AbstractID = ?", {id}),
              "2026-12-01");
    EXPECT_EQ(count("select count(*) from ab_main where AbstractID = ?", {id}), 1);
    // The code is stored without its dot ("I20.0" becomes "I200"), and only the first diagnosis
    // gets type 11.
    EXPECT_EQ(text("select DiagnosisCode from AB_diagnosis where AbstractID = ? and "
                   "Diagnosisoccurrence = 1",
                   {id}),
              "I200");
    EXPECT_EQ(text("select DiagnosisType from AB_diagnosis where AbstractID = ? and "
                   "Diagnosisoccurrence = 1",
                   {id}),
              "11");
    EXPECT_EQ(count("select count(*) from AB_diagnosis where AbstractID = ?", {id}), 2);
    // PV1-7 gives the type-1 (most responsible) provider and PV1-17 the type-2 provider.
    EXPECT_EQ(text("select ProviderNumber from AB_Provider where AbstractID = ? and "
                   "ProviderType = 1",
                   {id}),
              "004777");
    EXPECT_EQ(text("select ProviderNumber from AB_Provider where AbstractID = ? and "
                   "ProviderType = 2",
                   {id}),
              "5120");
    // Ward "W1" and service "MED" reach the row through the reference lookups as "1WEST" and "10".
    EXPECT_EQ(text("select ServiceNursingArea from AB_PatientService where AbstractID = ?", {id}),
              "1WEST");
    EXPECT_EQ(text("select PatientService from AB_PatientService where AbstractID = ?", {id}),
              "10");
    EXPECT_EQ(text("select Notes from AB_Notes where AbstractID = ?", {id}),
              "Admitted from emergency");
    EXPECT_EQ(text("select Language from AB_BasicOption where AbstractID = ?", {id}), "E");

    // The same visit again: refused, nothing written.
    EXPECT_EQ(run(visit("A01")), "Error: ChartNumber(C700), AdmitDate(2026-12-01) and "
                                 "AdmitTime(09:00) already admitted.");
    // The refused duplicate writes no second abstract and no further diagnoses.
    EXPECT_EQ(count("select count(*) from AB_abstract"), 1);
    EXPECT_EQ(count("select count(*) from AB_diagnosis"), 2);
}

TEST_P(AcuteHandlersTest, TransfersOpenServiceRowsAndCancelledTransfersRemoveThem)
{
    ASSERT_EQ(run(visit("A01")), "");
    const int id = abstractOf("C700");
    ASSERT_EQ(services(id), 1);

    // A transfer to a new area opens service occurrence 2 and records one history row with value
    // 88888.
    EXPECT_EQ(run(visit("A02", "W2")), "");
    EXPECT_EQ(services(id), 2);
    EXPECT_EQ(text("select ServiceNursingArea from AB_PatientService where AbstractID = ? and "
                   "ServiceOccurrence = 2",
                   {id}),
              "2WEST");
    EXPECT_EQ(text("select Room from AB_PatientService where AbstractID = ? and "
                   "ServiceOccurrence = 2",
                   {id}),
              "101");
    EXPECT_EQ(
        count("select count(*) from AB_History where AbstractID = ? and History = 88888", {id}), 1);

    // The same area again: nothing added, nothing recorded.
    EXPECT_EQ(run(visit("A02", "W2")), "");
    EXPECT_EQ(services(id), 2);
    EXPECT_EQ(count("select count(*) from AB_History where AbstractID = ?", {id}), 1);

    // A12 removes the latest service row, leaving 1WEST, and adds a second history row.
    EXPECT_EQ(run(visit("A12", "W2")), "");
    EXPECT_EQ(services(id), 1);
    EXPECT_EQ(text("select ServiceNursingArea from AB_PatientService where AbstractID = ?", {id}),
              "1WEST");
    EXPECT_EQ(count("select count(*) from AB_History where AbstractID = ?", {id}), 2);

    // A user saved the abstract: a cancelled transfer changes nothing.
    exec("insert into AB_History (AbstractID, History, SavedBy) values (?, 1, 'CODER')", {id});
    // Once a history row has a SavedBy user, a cancelled transfer is refused and the service row
    // count stays at 1.
    EXPECT_EQ(run(visit("A12")),
              "Error: Abstract saved by a user or the Completed flag has been set. "
              "ChartNumber(C700), AdmitDate(2026-12-01), AdmitTime(09:00).");
    EXPECT_EQ(services(id), 1);

    // Discharged: no transfer.
    exec("update AB_abstract set DischargeDate = '2026-12-05', DischargeTime = '10:00' "
         "where AbstractID = ?",
         {id});
    // A DischargeDate on the abstract blocks any further transfer.
    EXPECT_EQ(run(visit("A02", "W3")), "Error: ChartNumber(C700), AdmitDate(2026-12-01) and "
                                       "AdmitTime(09:00) already discharged.");
    EXPECT_EQ(services(id), 1);
}

TEST_P(AcuteHandlersTest, EventsAndCareTypesThatDoNotAdmit)
{
    // C701 was never admitted, so both the transfer and its cancellation fail the lookup by chart,
    // admit date, time and institution.
    Visit never = visit("A02", "W2");
    never.chart = "C701";
    EXPECT_EQ(run(never), "Error: ChartNumber(C701), AdmitDate(2026-12-01), AdmitTime(09:00) "
                          "and Institution(GENHOSP) not found.");
    never.event = "A12";
    EXPECT_EQ(run(never), "Error: ChartNumber(C701), AdmitDate(2026-12-01), AdmitTime(09:00) "
                          "and Institution(GENHOSP) not found.");
    // At an acute institution A04 is refused; it only registers day surgery or emergency.
    EXPECT_EQ(run(visit("A04")), "Error: A04 is reserved for Day Surgery or Emergency.");
    Visit emergency = visit("A02");
    emergency.institution = "GENER";
    // Transfers apply only to acute abstracts; none of these four messages creates an abstract.
    EXPECT_EQ(run(emergency), "Error: Applicable for Acute only.");
    EXPECT_EQ(count("select count(*) from AB_abstract"), 0);
}

TEST_P(AcuteHandlersTest, RegistrationsOfDaySurgeryAndEmergencyCreateTheirAbstracts)
{
    struct Registration
    {
        const char* institution;
        const char* chart;
        int storedCareType;
    };
    // GENDS is stored as care type 2 and GENER as care type 5; both still receive the two default
    // diagnoses.
    for (const Registration r :
         {Registration{"GENDS", "C710", 2}, Registration{"GENER", "C711", 5}}) {
        SCOPED_TRACE(r.institution);
        Visit v = visit("A04", "DS");
        v.institution = r.institution;
        v.chart = r.chart;
        EXPECT_EQ(run(v), "");
        const int id = abstractOf(r.chart);
        ASSERT_GT(id, 0);
        EXPECT_EQ(count("select CareType from AB_abstract where AbstractID = ?", {id}),
                  r.storedCareType);
        EXPECT_EQ(count("select count(*) from AB_diagnosis where AbstractID = ?", {id}), 2);
    }
    // Emergency visits have no special care and no provider services.
    EXPECT_EQ(count("select count(*) from AB_Provider p join AB_abstract a on a.AbstractID = "
                    "p.AbstractID where a.ChartNumber = 'C711' and p.ProviderService is not null"),
              0);
}

TEST_P(AcuteHandlersTest, TablesMappedBeforeTheAbstractAreSkipped)
{
    // Giving AB_DIAGNOSIS process order 5 places it before the abstract is created, so its rows
    // are skipped while the notes still arrive.
    exec("update HL7_MapTable set ProcessOrder = 5 where MapToTable = 'AB_DIAGNOSIS'");
    ASSERT_EQ(run(visit("A01")), "");
    const int id = abstractOf("C700");
    ASSERT_GT(id, 0);
    EXPECT_EQ(count("select count(*) from AB_diagnosis where AbstractID = ?", {id}), 0);
    EXPECT_EQ(count("select count(*) from AB_Notes where AbstractID = ?", {id}), 1);
}

// A joint replacement at an institution that reports to the registry
// (special case "CJRR") gets its registry abstract; other interventions none.
TEST_P(AcuteHandlersTest, RegistryAbstractOnlyForItsSpecialCase)
{
    Visit other = visit("A01");
    // Intervention 1.NT.87 sets no special case and writes no registry abstract.
    other.extra << "PR1|1||1.NT.87";
    ASSERT_EQ(run(other), "");
    EXPECT_EQ(folder.ctx.keys.SpecialCase, "");
    EXPECT_EQ(count("select count(*) from AB_Intervention"), 1);
    EXPECT_EQ(count("select count(*) from CJRR_Abstract"), 0);
    Visit joint = visit("A01");
    joint.chart = "C702";
    // Intervention 1.VA.53 sets special case "CJRR", and the registry abstract carries the chart
    // and AbstractID.
    joint.extra << "PR1|1||1.VA.53";
    ASSERT_EQ(run(joint), "");
    EXPECT_EQ(folder.ctx.keys.SpecialCase, "CJRR");
    EXPECT_EQ(count("select count(*) from CJRR_Abstract where ChartNumber = 'C702' and "
                    "AbstractID = ?",
                    {abstractOf("C702")}),
              1);
}

// The side tables that the database fills from the mapping itself: the
// emergency data of NACRS, and the special-care units when the event's
// special echo is "U"; a mapped field that is no column fails the editor.
TEST_P(AcuteHandlersTest, WholeTableEditorsApplyTheMappingThemselves)
{
    // Maps PV2-3 into AB_NACRS, and sets special echo "U" on A01 so that the ZCD segments fill the
    // special-care units.
    exec("insert into HL7_FieldMapping (segmentid, Sequence, Sub_Sequence, Tri_Sequence, "
         "MapToTable, MapToField, IsUpdatable) values ('PV2', 3, 1, 0, 'AB_NACRS', "
         "'PresentingComplaint', 'Y')");
    exec("update HL7_Event set SpecialEcho = 'U' where Event = 'A01'");
    Visit v = visit("A01");
    v.extra << "PV2|||CHEST PAIN"
            << "ZCD|1|CCU"
            << "ZCD|2|ICU";
    ASSERT_EQ(run(v), "");
    EXPECT_EQ(folder.ctx.CriticalText.toStdString(), "");
    const int id = abstractOf("C700");
    EXPECT_EQ(text("select PresentingComplaint from AB_NACRS where AbstractID = ?", {id}),
              "CHEST PAIN");
    // ZCD 2 with unit "ICU" becomes SCUUnit "10" in occurrence 2.
    EXPECT_EQ(text("select SCUUnit from AB_SpecialCareUnit where AbstractID = ? and "
                   "SCUOccurrence = 2",
                   {id}),
              "10");
    EXPECT_EQ(count("select count(*) from AB_SpecialCareUnit where AbstractID = ?", {id}), 2);

    // Renaming the mapped field to a column AB_NACRS lacks makes the next message, for a new
    // chart, fail under EditAB_NACRS.
    exec("update HL7_FieldMapping set MapToField = 'Complaint' where MapToTable = 'AB_NACRS'");
    Visit bad = v;
    bad.chart = "C701";
    run(bad);
    EXPECT_EQ(folder.ctx.CriticalText.toStdString(),
              "Critical Error: EditAB_NACRS -- Invalid column name 'Complaint' in AB_NACRS.");
}

// A message that has already failed writes nothing more: the abstract is
// not created and its identifier stays -1.
TEST_P(AcuteHandlersTest, EditAbstractSkipsOnceTheMessageHasFailed)
{
    // A04 at GENHOSP is refused, leaving an "Error: " result in the shared context.
    runThroughDispatch(connection(), folder.ctx, visit("A04").text()); // refused: an error line
    ASSERT_TRUE(folder.ctx.ResultText.startsWith("Error: "));
    // The second text has "ERROR" only in the middle, yet EditAbstract skips it as well and leaves
    // the identifier at -1.
    for (const char* result : {"Error: earlier step", "something went ERROR-prone"}) {
        folder.ctx.ResultText = QLatin1String(result);
        qint32 id = -1;
        EditAbstract(folder.ctx, id, 0);
        EXPECT_EQ(id, -1);
    }
    folder.ctx.ResultText.clear();
    // A critical error alone, with an empty result, also stops EditAbstract.
    folder.ctx.CriticalText = "Critical Error: Earlier -- failed";
    qint32 id = -1;
    EditAbstract(folder.ctx, id, 0);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(count("select count(*) from AB_abstract"), 0);

    // With both texts empty the same call creates the abstract and writes its identifier back
    // through id.
    folder.ctx.CriticalText.clear();
    EditAbstract(folder.ctx, id, 0);
    EXPECT_GT(id, 0);
    EXPECT_EQ(count("select count(*) from AB_abstract"), 1);
}

// A10 creates the abstract whatever the care type that reached it.
TEST_P(AcuteHandlersTest, PatientArrivingCreatesTheAbstractForAnyCareType)
{
    // A10 at the emergency institution creates an abstract stored with care type 5.
    Visit arriving = visit("A10", "ER");
    arriving.institution = "GENER";
    EXPECT_EQ(run(arriving), "");
    EXPECT_EQ(count("select CareType from AB_abstract where ChartNumber = 'C700'"), 5);
}

// Every test runs once against SQLite and once against PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Backends, AcuteHandlersTest,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendParamName);

} // namespace
} // namespace ovhl7::test
