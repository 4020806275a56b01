// The handlers of the client index, the merges and the programmes on the
// reference database, message by message as dispatch runs them, with the
// database checked after each one; once per backend.

#include "ReferenceDbFixture.h"
#include "common/MessageContext.h"
#include "support/ProgramFolder.h"
#include "support/ProgrammeMessage.h"

#include <gtest/gtest.h>

namespace ovhl7::test {
namespace {

// Each test sends messages one after another through dispatch, and folder.ctx carries the context
// the last run left, so tests read PatientID and AbstractID straight after a run.
class ProgrammeHandlersTest : public ReferenceDbTest
{
  protected:
    QString run(const ProgrammeMessage& m)
    {
        // The result is empty on success and an "Error: ..." line on refusal, as the tests below
        // compare it.
        return runThroughDispatch(connection(), folder.ctx, m.text());
    }
    // A null reads as an empty text here.
    QString text(const QString& sql, const QVariantList& values = {})
    {
        // Trimmed, so blanks a column may carry around its value do not affect comparisons.
        return scalar(sql, values).toString().trimmed();
    }
    // Every row of the tables a refused message must leave alone.
    QString snapshot()
    {
        QStringList out;
        // Eight tables are compared; CM_CPIVolume is not among them.
        for (const char* t : {"CM_CPI", "CC_Admission", "RH_Assessment", "MH_Admission",
                              "CRS_Admission", "PL_PullList", "AB_abstract", "CM_MergeHistory"}) {
            // Ordering by the first column makes two snapshots of unchanged data give the same
            // text.
            const ResultSet rs = select(QStringLiteral("select * from %1 order by 1").arg(t));
            for (const auto& row : rs.rows) {
                QStringList cells;
                for (const QVariant& v : row)
                    cells << v.toString();
                // One line per row, the table name, a colon and the cells joined by "|", so a
                // failing comparison shows which table changed.
                out << QLatin1String(t) + u':' + cells.join(u'|');
            }
        }
        return out.join(u'\n');
    }

    ProgramFolder folder;
};

// The name is given last^first, so the default stores LastName DOE and FirstName JANE.
ProgrammeMessage chartEvent(const QString& event, const QString& chart,
                            const QString& name = QStringLiteral("DOE^JANE"))
{
    ProgrammeMessage m{event, {}, chart, {}, {}};
    m.name = name;
    return m;
}

// Five messages on one client index: A28 creates C500, a second A28 is refused, A31 on a missing
// chart is refused, A31 updates C500, and A05 creates the missing C501.
TEST_P(ProgrammeHandlersTest, ChartAddAndUpdateKeepTheClientIndex)
{
    EXPECT_EQ(run(chartEvent("A28", "C500")), "");
    EXPECT_EQ(text("select LastName from CM_CPI where ChartNumber = 'C500' and HospitalID = 1"),
              "DOE");
    // Birth date and city are not set here, so they come from what ProgrammeMessage sends by
    // default.
    EXPECT_EQ(text("select GetDateString(BirthDate) from CM_CPI where ChartNumber = 'C500'"),
              "1970-01-01");
    EXPECT_EQ(text("select City from CM_CPI where ChartNumber = 'C500'"), "TOWN");
    EXPECT_EQ(folder.ctx.PatientID,
              count("select PatientID from CM_CPI where ChartNumber = 'C500'"));
    // After one creation the Created counter of hospital 1 reads 1.
    EXPECT_EQ(count("select Created from CM_CPIVolume where HospitalID = 1"), 1);

    EXPECT_EQ(run(chartEvent("A28", "C500", "SMITH^JOHN")),
              "Error: ChartNumber(C500) exists in CPI.");
    // The refused A28 left the first name's row untouched.
    EXPECT_EQ(text("select LastName from CM_CPI where ChartNumber = 'C500'"), "DOE");

    EXPECT_EQ(run(chartEvent("A31", "C501")), "Error: ChartNumber(C501) does not exist in CPI.");
    // Unlike A05 below, A31 does not create a missing chart.
    EXPECT_EQ(count("select count(*) from CM_CPI where ChartNumber = 'C501'"), 0);

    EXPECT_EQ(run(chartEvent("A31", "C500", "SMITH^JOHN")), "");
    EXPECT_EQ(text("select FirstName from CM_CPI where ChartNumber = 'C500'"), "JOHN");
    // A31 adds to Updated, not Created.
    EXPECT_EQ(count("select Updated from CM_CPIVolume where HospitalID = 1"), 1);

    // A05 echoes "C": a missing entry is created.
    EXPECT_EQ(run(chartEvent("A05", "C501")), "");
    // A05 creating C501 also adds to Updated, which goes from 1 to 2.
    EXPECT_EQ(count("select count(*) from CM_CPI"), 2);
    EXPECT_EQ(count("select Updated from CM_CPIVolume where HospitalID = 1"), 2);
}

// Two indexed charts, each with records; returns the message that merges
// C602 (prior) into C601.
ProgrammeMessage withMrg(const QString& event, const QString& chart, const QString& mrg)
{
    // mrg is the whole segment line, e.g. "MRG|C602^^^GENHOSP^MR||||E2" names the prior chart in
    // MRG-1 and visit E2 in MRG-5.
    ProgrammeMessage m = chartEvent(event, chart);
    m.extra << mrg;
    return m;
}

// A18 merges C602 into C601, A37 undoes it and a second A37 is refused, then A45 moves visit E2
// and A35 renumbers E1 to E9.
TEST_P(ProgrammeHandlersTest, MergeMovesRecordsAndUnmergeRestoresThem)
{
    ASSERT_EQ(run(chartEvent("A28", "C601")), "");
    ASSERT_EQ(run(chartEvent("A28", "C602", "ROE^RICHARD")), "");
    // Both ids are kept so the unmerge can be checked to restore C602's former id rather than a
    // new one.
    const int survivor = count("select PatientID from CM_CPI where ChartNumber = 'C601'");
    const int prior = count("select PatientID from CM_CPI where ChartNumber = 'C602'");
    // The first stay is encounter E1; the second differs in admit time and encounter, so it is a
    // new stay and not a refused duplicate.
    ProgrammeMessage stay{"A01", "GENLTC", "C602", "202612010900"};
    stay.name = "ROE^RICHARD";
    ASSERT_EQ(run(stay), "");
    stay.admit = "202612050900";
    stay.encounter = "E2";
    ASSERT_EQ(run(stay), "");
    ASSERT_EQ(count("select count(*) from CC_Admission where ChartNumber = 'C602'"), 2);

    EXPECT_EQ(run(withMrg("A18", "C601", "MRG|C602^^^GENHOSP^MR")), "");
    // The merge removes C602 from CM_CPI and gives both of its stays the surviving chart and
    // PatientID.
    EXPECT_EQ(count("select count(*) from CM_CPI"), 1);
    EXPECT_EQ(count("select count(*) from CC_Admission where ChartNumber = 'C601' and "
                    "PatientID = ?",
                    {survivor}),
              2);

    EXPECT_EQ(run(withMrg("A37", "C601", "MRG|C602^^^GENHOSP^MR")), "");
    // The unmerge brings back C602 with its old PatientID and name, and both stays return to it.
    EXPECT_EQ(count("select PatientID from CM_CPI where ChartNumber = 'C602'"), prior);
    EXPECT_EQ(text("select LastName from CM_CPI where ChartNumber = 'C602'"), "ROE");
    EXPECT_EQ(count("select count(*) from CC_Admission where ChartNumber = 'C602' and "
                    "PatientID = ?",
                    {prior}),
              2);
    EXPECT_EQ(run(withMrg("A37", "C601", "MRG|C602^^^GENHOSP^MR")),
              "Error: No merge of ChartNumber(C602) into ChartNumber(C601) to undo.");

    // A45: the visit E2 moves, E1 stays.
    EXPECT_EQ(run(withMrg("A45", "C601", "MRG|C602^^^GENHOSP^MR||||E2")), "");
    // text() reads a single value, which works because each chart holds one stay after the move.
    EXPECT_EQ(text("select EncounterNumber from CC_Admission where ChartNumber = 'C601'"), "E2");
    EXPECT_EQ(text("select EncounterNumber from CC_Admission where ChartNumber = 'C602'"), "E1");

    // A35: the encounter number changes.
    ProgrammeMessage renumber = withMrg("A35", "C602", "MRG|C602^^^GENHOSP^MR||||E1");
    renumber.institution = "GENHOSP"; // merges belong to the acute dispatcher
    // MRG-5 E1 names the stay to change, and the message's encounter E9 is its new number.
    renumber.encounter = "E9";
    EXPECT_EQ(run(renumber), "");
    EXPECT_EQ(text("select EncounterNumber from CC_Admission where ChartNumber = 'C602'"), "E9");
}

// A chart with one stay is set up, then each refused merge must return its error and leave the
// snapshot unchanged.
TEST_P(ProgrammeHandlersTest, MergesNamingWhatDoesNotExistChangeNothing)
{
    ASSERT_EQ(run(chartEvent("A28", "C701")), "");
    ASSERT_EQ(run(ProgrammeMessage{"A01", "GENLTC", "C701", "202612010900"}), "");
    const QString before = snapshot();
    struct Bad
    {
        ProgrammeMessage message;
        const char* result;
    };
    // The cases are a missing prior, a missing survivor, a self merge, A45 with a missing prior,
    // A35 with unknown encounter E7, A39 naming person HC404 in MRG-4 without a chart, and A18
    // without an MRG segment.
    const Bad cases[] = {
        {withMrg("A18", "C701", "MRG|C799^^^GENHOSP^MR"),
         "Error: Prior ChartNumber(C799) does not exist in CPI."},
        {withMrg("A34", "C798", "MRG|C701^^^GENHOSP^MR"),
         "Error: Surviving ChartNumber(C798) does not exist in CPI."},
        {withMrg("A40", "C701", "MRG|C701^^^GENHOSP^MR"),
         "Error: ChartNumber(C701) cannot be merged into itself."},
        {withMrg("A45", "C701", "MRG|C799^^^GENHOSP^MR||||E1"),
         "Error: Prior ChartNumber(C799) does not exist in CPI."},
        {withMrg("A35", "C701", "MRG|C701^^^GENHOSP^MR||||E7"),
         "Error: EncounterNumber(E7) not found for ChartNumber(C701)."},
        {withMrg("A39", "C701", "MRG||||HC404"), "Error: Person(HC404) does not exist in CPI."},
        {chartEvent("A18", "C701"), "Error: Missing Prior chart number."},
    };
    for (const Bad& b : cases) {
        SCOPED_TRACE(b.message.event.toStdString());
        EXPECT_EQ(run(b.message).toStdString(), b.result);
        // Compared after every case, so a refusal that still changed data is named by the trace.
        EXPECT_EQ(snapshot().toStdString(), before.toStdString());
    }
}

// The stay programmes share their rules: one table of messages and the
// state each leaves, run for continuing care, mental health and CRS.
struct StayStep
{
    const char* event;
    const char* admit;
    const char* discharge;
    const char* encounter;
    const char* result; // {I}: the institution
    int stays;          // records of the chart afterwards
    // GetDateString text of the expected discharge date, empty while the stay has none.
    const char* dischargeDate;
};

// Admit, duplicate admit, A08 renumbering to E5, cancelling an absent discharge, discharge, second
// discharge keeping 2026-12-10, cancelling the admission while discharged, cancelling the
// discharge, cancelling the admission, which deletes the stay, and a discharge that then finds
// nothing.
const StayStep stayScript[] = {
    {"A01", "202612010900", "", "E1", "", 1, ""},
    {"A01", "202612010900", "", "E1",
     "Error: ChartNumber(C800), AdmitDate(2026-12-01) and Institution({I}) already admitted.", 1,
     ""},
    {"A08", "202612010900", "", "E5", "", 1, ""},
    {"A13", "202612010900", "", "E5",
     "Error: ChartNumber(C800), AdmitDate(2026-12-01) and Institution({I}) was not discharged.", 1,
     ""},
    {"A03", "202612010900", "202612101200", "E5", "", 1, "2026-12-10"},
    {"A03", "202612010900", "202612111200", "E5",
     "Error: ChartNumber(C800), AdmitDate(2026-12-01) and Institution({I}) already discharged.", 1,
     "2026-12-10"},
    {"A11", "202612010900", "", "E5",
     "Error: ChartNumber(C800), AdmitDate(2026-12-01) and Institution({I}) is discharged: cancel "
     "the discharge first.",
     1, "2026-12-10"},
    {"A13", "202612010900", "", "E5", "", 1, ""},
    {"A11", "202612010900", "", "E5", "", 0, ""},
    {"A03", "202612010900", "202612101200", "E5",
     "Error: ChartNumber(C800), AdmitDate(2026-12-01) and Institution({I}) not found.", 0, ""},
};

TEST_P(ProgrammeHandlersTest, StaysOfContinuingCareMentalHealthAndCrs)
{
    struct Programme
    {
        const char* institution;
        const char* table;
        bool cancellationsReturnTheRecord; // mental health passes AbID in only
    };
    // Chart C800 is reused across the three programmes, so the later ones start with its CM_CPI
    // row already there.
    for (const Programme p :
         {Programme{"GENLTC", "CC_Admission", true}, Programme{"GENMH", "MH_Admission", false},
          Programme{"GENCRS", "CRS_Admission", true}}) {
        SCOPED_TRACE(p.institution);
        for (const StayStep& s : stayScript) {
            SCOPED_TRACE(std::string(s.event) + " " + s.result);
            ProgrammeMessage m{s.event, p.institution, "C800", s.admit, s.discharge};
            m.encounter = s.encounter;
            // E.g. for mental health "Institution({I})" becomes "Institution(GENMH)".
            const QString expected =
                QString::fromLatin1(s.result).replace("{I}", QLatin1String(p.institution));
            EXPECT_EQ(run(m).toStdString(), expected.toStdString());
            const QString where =
                QStringLiteral(" from %1 where ChartNumber = 'C800'").arg(p.table);
            EXPECT_EQ(count("select count(*)" + where), s.stays);
            // No row is left to read once the stay is deleted.
            if (s.stays == 0)
                continue;
            // The encounter is E1 only after the two A01 steps; A08 sets E5 and every later step
            // keeps it.
            EXPECT_EQ(text("select EncounterNumber" + where),
                      QString::fromLatin1(s.event) == "A01" ? "E1" : "E5");
            EXPECT_EQ(text("select GetDateString(DischargeDate)" + where),
                      QString::fromLatin1(s.dischargeDate));
            const bool cancellation =
                QString::fromLatin1(s.event) == "A11" || QString::fromLatin1(s.event) == "A13";
            // For mental health every A11 or A13, refused or not, leaves AbstractID at -1; every
            // other step leaves the stay's RecordID.
            EXPECT_EQ(folder.ctx.AbstractID, cancellation && !p.cancellationsReturnTheRecord
                                                 ? -1
                                                 : count("select RecordID" + where));
        }
        // Every admission refreshed the client index (CM_CPI is mapped).
        EXPECT_EQ(count("select count(*) from CM_CPI where ChartNumber = 'C800'"), 1);
    }
}

// Rehabilitation keeps an assessment of type 1 for the admission and type 2 for the discharge, and
// the SaveHistory of the rows decides whether a cancellation is allowed.
TEST_P(ProgrammeHandlersTest, RehabilitationRefusesWhatTheStoredStayDoesNotAllow)
{
    // The A08 and A13 errors put a comma before "and"; the others do not.
    const QString rh = QStringLiteral("ChartNumber(C900), AdmitDate(2026-12-01)");
    auto message = [](const char* event, const char* discharge = "") {
        return ProgrammeMessage{event, "GENREHAB", "C900", "202612010900", discharge};
    };
    const QString types = QStringLiteral(" from RH_Assessment where ChartNumber = 'C900' and "
                                         "AssessmentType = ");

    EXPECT_EQ(run(message("A03", "202612101200")),
              "Error: " + rh + " and Institution(GENREHAB) was not admitted.");
    EXPECT_EQ(run(message("A08")), "Error: " + rh + ", and Institution(GENREHAB) not found.");
    EXPECT_EQ(run(message("A01")), "");
    EXPECT_EQ(count("select count(*)" + types + "1"), 1);
    EXPECT_EQ(text("select PatientClass" + types + "1"), "I");
    EXPECT_EQ(count("select PatientID" + types + "1"),
              count("select PatientID from CM_CPI where ChartNumber = 'C900'"));
    EXPECT_EQ(run(message("A01")), "Error: " + rh + " and Institution(GENREHAB) already admitted.");
    EXPECT_EQ(run(message("A08")), "");

    EXPECT_EQ(run(message("A03", "202612101200")), "");
    // The discharge adds a type-2 row and stamps the type-1 row with the date.
    EXPECT_EQ(count("select count(*)" + types + "2"), 1);
    EXPECT_EQ(text("select GetDateString(DischargeDate)" + types + "1"), "2026-12-10");
    EXPECT_EQ(run(message("A03", "202612101200")),
              "Error: " + rh + " and Institution(GENREHAB) already discharged.");

    // Both rows get SaveHistory 2, so A13 is refused naming type 2.
    exec("update RH_Assessment set SaveHistory = 2 where ChartNumber = 'C900'");
    EXPECT_EQ(run(message("A13")),
              "Error: Abstract saved by a user or the Completed flag has been set. " + rh +
                  ", Institution(GENREHAB) and AssessmentType(2).");
    // Only type 2 is reset; type 1 keeps SaveHistory 2, which refuses A11 below.
    exec("update RH_Assessment set SaveHistory = 0 where AssessmentType = 2");
    EXPECT_EQ(run(message("A13")), "");
    // The cancelled discharge deletes type 2 and clears the date on type 1; a second A13 then
    // finds nothing.
    EXPECT_EQ(count("select count(*)" + types + "2"), 0);
    EXPECT_EQ(scalar("select DischargeDate" + types + "1").isNull(), true);
    EXPECT_EQ(run(message("A13")),
              "Error: " + rh + ", Institution(GENREHAB) and AssessmentType(2) not found.");

    EXPECT_EQ(run(message("A11")),
              "Error: Abstract saved by a user or the Completed flag has been set. " + rh +
                  ", Institution(GENREHAB) and AssessmentType(1).");
    EXPECT_EQ(count("select count(*)" + types + "1"), 1);
    // A23 deletes whatever the history.
    EXPECT_EQ(run(message("A23")), "");
    // A23 removes the type-1 row although its SaveHistory is still 2.
    EXPECT_EQ(count("select count(*) from RH_Assessment"), 0);
    EXPECT_EQ(run(message("A11")),
              "Error: " + rh + ", Institution(GENREHAB) and AssessmentType(1) not found.");
}

// Location and Provider below come from the first components of AIL-3 and AIP-3, and the date from
// the fourth component of SCH-11.
ProgrammeMessage appointment(const char* event, const char* chart, const char* id, const char* when,
                             const char* room)
{
    ProgrammeMessage m{event, "GENRECORDS", chart, {}, {}};
    m.extra << hl7Segment("SCH", {{1, id}, {11, QStringLiteral("^^^") + when}})
            << hl7Segment("AIL", {{1, "1"}, {3, QString::fromLatin1(room) + "^^^GENRECORDS"}})
            << hl7Segment("AIP", {{1, "1"}, {3, "004777^ATTEND^AARON"}});
    return m;
}

// S12 books AP1 and creates chart C950, a duplicate S12 is refused, S13 rebooks the date, S14
// changes the location, refusals change nothing, and S15 deletes the row.
TEST_P(ProgrammeHandlersTest, PullListsFollowTheAppointments)
{
    const QString row = QStringLiteral(" from PL_PullList where AppointmentID = 'AP1'");
    EXPECT_EQ(run(appointment("S12", "C950", "AP1", "202612150830", "CLINIC-A")), "");
    EXPECT_EQ(count("select count(*) from CM_CPI where ChartNumber = 'C950'"), 1);
    EXPECT_EQ(text("select Location" + row), "CLINIC-A");
    EXPECT_EQ(text("select Provider" + row), "004777");
    EXPECT_EQ(text("select GetDateString(AppointmentDate)" + row), "2026-12-15");
    EXPECT_EQ(count("select PatientID" + row),
              count("select PatientID from CM_CPI where ChartNumber = 'C950'"));
    EXPECT_EQ(run(appointment("S12", "C950", "AP1", "202612150830", "CLINIC-A")),
              "Error: Appointment(AP1) for Chart (C950) already exists.");

    EXPECT_EQ(run(appointment("S13", "C950", "AP1", "202612160900", "CLINIC-B")), "");
    EXPECT_EQ(text("select GetDateString(AppointmentDate)" + row), "2026-12-16");
    EXPECT_EQ(text("select Status" + row), "Rebooked");
    EXPECT_EQ(run(appointment("S14", "C950", "AP1", "202612160900", "CLINIC-C")), "");
    EXPECT_EQ(text("select Location" + row), "CLINIC-C");
    // S14 leaves the Rebooked status S13 set.
    EXPECT_EQ(text("select Status" + row), "Rebooked");

    // Both refusals, an unknown appointment and an unknown chart, must leave every snapshot table
    // as it was.
    const QString before = snapshot();
    EXPECT_EQ(run(appointment("S14", "C950", "AP9", "202612160900", "CLINIC-C")),
              "Error: Appointment(AP9) for Chart (C950) not found.");
    EXPECT_EQ(run(appointment("S15", "C959", "AP1", "202612160900", "CLINIC-C")),
              "Error: Chart (C959) does not exists.");
    EXPECT_EQ(snapshot(), before);

    EXPECT_EQ(run(appointment("S15", "C950", "AP1", "202612160900", "CLINIC-C")), "");
    // S15 removed the only pull-list row.
    EXPECT_EQ(count("select count(*) from PL_PullList"), 0);
}

// Every test runs once on SQLite and once on PostgreSQL, each instance named by backendParamName.
INSTANTIATE_TEST_SUITE_P(Backends, ProgrammeHandlersTest,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendParamName);

} // namespace
} // namespace ovhl7::test
