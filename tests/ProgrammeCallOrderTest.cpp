// The stored procedures one message calls once it is dispatched, in order,
// recorded on the reference database: event x care type.

#include "common/MessageContext.h"
#include "db/Procedure.h"
#include "refdb/ReferenceDatabase.h"
#include "refdb/ReferenceSchema.h"
#include "support/ProgramFolder.h"
#include "support/ProgrammeMessage.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>
#include <ostream>

namespace ovhl7::test {
namespace {

// The reference procedures, each noting its name before it runs.
class RecordingProcedures
{
  public:
    // Wraps each procedure of the reference registry under its own name in a lambda that appends
    // the name to calls and then runs the reference procedure, so dispatch behaves as it would on
    // the reference database while the order of entry is captured.
    RecordingProcedures()
    {
        const ProcedureRegistry& reference = referenceProcedures();
        for (const QString& name : reference.names()) {
            const Procedure* p = reference.find(name);
            // The lambda captures this, so a RecordingProcedures must not be copied or moved after
            // construction, or the lambdas would append to the old object's calls.
            registry.add(name, [this, p, name](ProcedureCall& call) {
                // The name is appended before the procedure runs, so the list follows the order of
                // entry and a procedure that then fails still appears.
                calls << name;
                (*p)(call);
            });
        }
    }
    ProcedureRegistry registry;
    QStringList calls; // lower case, as the catalogue keeps names
};

// One parameterised case: name becomes the test's name, message is what gets dispatched, and calls
// is the exact sequence expected after the mapped tables load; an empty list means dispatch calls
// nothing more.
struct CallCase
{
    const char* name;
    const char* careType; // for the record: the institution decides it
    ProgrammeMessage message;
    QStringList calls;
};

// Googletest prints a parameter with PrintTo in its failure messages; printing only the name keeps
// those lines short.
void PrintTo(const CallCase& c, std::ostream* os)
{
    *os << c.name;
}

// Every stay uses chart C100 admitted at 202612010900; only the A03 cases pass a discharge time.
ProgrammeMessage stay(const char* event, const char* institution, const char* discharge = "")
{
    return ProgrammeMessage{event, institution, "C100", "202612010900", discharge};
}

// A chart event carries no institution and no dates; when mrg is given it is appended as one extra
// segment, e.g. "MRG|C2" names C2 as the prior chart.
ProgrammeMessage chart(const char* event, const char* mrg = nullptr)
{
    ProgrammeMessage m{event, {}, "C100", {}, {}};
    if (mrg)
        m.extra << QString::fromLatin1(mrg);
    return m;
}

ProgrammeMessage booking(const char* event)
{
    // The SCH line holds AP1 in SCH-1 and the time in the fourth component of SCH-11, the same
    // layout appointment() builds in the handler tests.
    ProgrammeMessage m{event, "GENRECORDS", "C100", {}, {}};
    m.extra << "SCH|AP1||||||||||^^^202612150830";
    return m;
}

// Most expected lists begin with these three calls; A28 differs only in ending with
// hl7_cpivolumecreate.
const QStringList refresh = {"hl7_getpatientid", "hl7_editcpi", "hl7_cpivolumeupdate"};

// Some cases stop early on a fresh database: the NotFound, NoChart, Missing and NeverAdmitted
// cases record only a lookup, or a single procedure, because their record does not exist, and A02
// for continuing care and rehabilitation and A23 for CRS expect no call at all.
const CallCase cases[] = {
    {"ContinuingCareA01", "K", stay("A01", "GENLTC"), refresh + QStringList{"hl7_cc_a04"}},
    {"ContinuingCareA04", "K", stay("A04", "GENLTC"), refresh + QStringList{"hl7_cc_a04"}},
    {"ContinuingCareA03", "K", stay("A03", "GENLTC", "202612101200"),
     refresh + QStringList{"hl7_cc_a03"}},
    {"ContinuingCareA08", "K", stay("A08", "GENLTC"), refresh + QStringList{"hl7_cc_a08"}},
    {"ContinuingCareA11", "K", stay("A11", "GENLTC"), {"hl7_cc_a11"}},
    {"ContinuingCareA13", "K", stay("A13", "GENLTC"), {"hl7_cc_a13"}},
    {"ContinuingCareA02", "K", stay("A02", "GENLTC"), {}},
    {"MentalHealthA01", "M", stay("A01", "GENMH"), refresh + QStringList{"hl7_mh_a01"}},
    {"MentalHealthA03", "M", stay("A03", "GENMH", "202612101200"),
     refresh + QStringList{"hl7_mh_a03"}},
    {"MentalHealthA08", "M", stay("A08", "GENMH"), refresh + QStringList{"hl7_mh_a08"}},
    {"MentalHealthA11", "M", stay("A11", "GENMH"), {"hl7_mh_a11"}},
    {"MentalHealthA23", "M", stay("A23", "GENMH"), {"hl7_mh_a11"}},
    {"MentalHealthA13", "M", stay("A13", "GENMH"), {"hl7_mh_a13"}},
    {"CrsA01", "L", stay("A01", "GENCRS"), refresh + QStringList{"hl7_crs_a01"}},
    {"CrsA03", "L", stay("A03", "GENCRS", "202612101200"), refresh + QStringList{"hl7_crs_a03"}},
    {"CrsA08", "L", stay("A08", "GENCRS"), refresh + QStringList{"hl7_crs_a08"}},
    {"CrsA11", "L", stay("A11", "GENCRS"), {"hl7_crs_a11"}},
    {"CrsA13", "L", stay("A13", "GENCRS"), {"hl7_crs_a13"}},
    {"CrsA23", "L", stay("A23", "GENCRS"), {}},
    // Rehabilitation: the lookup first, then the mapped tables in their
    // order (CM_CPI before RH_CLIENTINFO).
    {"RehabilitationA01", "R", stay("A01", "GENREHAB"),
     QStringList{"hl7_rh_sqlpatientadmit"} + refresh + QStringList{"hl7_rh_clientinfo"}},
    {"RehabilitationA03NeverAdmitted",
     "R",
     stay("A03", "GENREHAB", "202612101200"),
     {"hl7_rh_sqlpatientdischarge"}},
    {"RehabilitationA08NotFound", "R", stay("A08", "GENREHAB"), {"hl7_rh_sqlpatientupdate"}},
    {"RehabilitationA11NotFound", "R", stay("A11", "GENREHAB"), {"hl7_rh_sqlcanceladmit"}},
    {"RehabilitationA13NotFound", "R", stay("A13", "GENREHAB"), {"hl7_rh_sqlcanceldischarge"}},
    {"RehabilitationA23NotFound", "R", stay("A23", "GENREHAB"), {"hl7_rh_sqlcanceladmit"}},
    {"RehabilitationA02", "R", stay("A02", "GENREHAB"), {}},
    {"PullListS12", "P", booking("S12"), refresh + QStringList{"hl7_pl_s12"}},
    {"PullListS13", "P", booking("S13"), refresh + QStringList{"hl7_pl_s13"}},
    {"PullListS14NoChart", "P", booking("S14"), {"hl7_getpatientid"}},
    {"PullListS15NoChart", "P", booking("S15"), {"hl7_getpatientid"}},
    {"ChartAddA28", "A", chart("A28"), {"hl7_getpatientid", "hl7_editcpi", "hl7_cpivolumecreate"}},
    {"ChartUpdateA31Missing", "A", chart("A31"), {"hl7_getpatientid"}},
    {"ChartUpdateA05Creates", "A", chart("A05"), refresh},
    {"MergeA18", "A", chart("A18", "MRG|C2"), {"hl7_a18"}},
    {"MergeA34", "A", chart("A34", "MRG|C2"), {"hl7_a18"}},
    {"MergeA40", "A", chart("A40", "MRG|C2"), {"hl7_a18"}},
    {"MergeA35", "A", chart("A35", "MRG|C2"), {"hl7_a35"}},
    {"MergeA36", "A", chart("A36", "MRG|C2"), {"hl7_a36"}},
    {"UnmergeA37", "A", chart("A37", "MRG|C2"), {"hl7_a37"}},
    {"MergeA39", "A", chart("A39", "MRG|C2"), {"hl7_a39"}},
    {"MoveA45", "A", chart("A45", "MRG|C2"), {"hl7_a45"}},
};

class ProgrammeCallOrderTest : public ::testing::TestWithParam<CallCase>
{
};

TEST_P(ProgrammeCallOrderTest, DispatchCallsTheProceduresInOrder)
{
    // Declared before db, so the database is destroyed first and never outlives the registry it
    // calls into.
    RecordingProcedures recording;
    EmbeddedSchema schema = referenceSchema();
    // Pointing the schema at the recording registry routes every procedure call through the
    // recorder instead of straight to the reference procedures.
    schema.procedures = &recording.registry;
    TestDatabase db(Backend::SQLite, schema);
    OVHL7_REQUIRE_DATABASE(db);
    ProgramFolder folder;

    // The returned text is not checked; CriticalText below catches a failed dispatch.
    runThroughDispatch(db.connection(), folder.ctx, GetParam().message.text());
    // The care type is set by dispatch from the institution, e.g. GENLTC must give "K".
    EXPECT_EQ(folder.ctx.keys.CareType, QString::fromLatin1(GetParam().careType));
    EXPECT_EQ(folder.ctx.CriticalText.toStdString(), "");
    // What dispatch called: everything after the mapped tables were loaded.
    const qsizetype loaded = recording.calls.lastIndexOf("hl7_getmaptotable");
    // The last load is used, so calls made before it are ignored; if no load was recorded the test
    // stops and prints the whole list.
    ASSERT_GE(loaded, 0) << recording.calls.join(",").toStdString();
    // Both sides are joined with commas so a mismatch prints two readable sequences; any extra,
    // missing or reordered call fails.
    EXPECT_EQ(recording.calls.mid(loaded + 1).join(",").toStdString(),
              GetParam().calls.join(",").toStdString());
}

// Each instance is named after its case, e.g.
// EventsByCareType/ProgrammeCallOrderTest.DispatchCallsTheProceduresInOrder/CrsA01.
INSTANTIATE_TEST_SUITE_P(EventsByCareType, ProgrammeCallOrderTest, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace ovhl7::test
