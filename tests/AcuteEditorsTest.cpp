// The field-mapping editors of the abstract tables on the reference
// database: each case stores what an abstract already holds, applies one
// message's mapping through the editors, and reads back what a coder would
// find. One table of cases, run once per backend.

#include "ReferenceDbFixture.h"
#include "acute/CriticalCareUnitEditor.h"
#include "acute/OccurrenceEditors.h"
#include "acute/PatientService.h"
#include "acute/ProviderEditor.h"
#include "acute/SingleRowEditors.h"
#include "common/MessageContext.h"
#include "support/ProgramFolder.h"

#include <gtest/gtest.h>
#include <vector>

namespace ovhl7::test {
namespace {

using Editor = void (*)(MessageContext&);

struct Check
{
    const char* sql;      // {ID}: the abstract; one value
    const char* expected; // "<null>" for null
};

struct EditorCase
{
    const char* name;
    std::vector<const char*> stored;   // statements run first ({ID}: the abstract)
    std::vector<const char*> segments; // the message after its MSH
    std::vector<Editor> editors;
    int history = 0;
    const char* careType = "A";
    std::vector<Check> checks;
};

void editPatientService(MessageContext& ctx)
{
    Edit_PatientService(ctx, 2, 0);
}

void dischargePatientService(MessageContext& ctx)
{
    PatientService_A03(ctx);
}

const char* const Pid = "PID|1||C900^^^GENHOSP^MR||DOE^JANE||19700101|F";

// clang-format off
const EditorCase cases[] = {
    {"ExplicitNullClearsAColumn",
     {"insert into AB_DeathInformation (AbstractID, DeathIndicator, DeathLocation) values ({ID}, 'Y', 'WARD')"},
     {"PID|1||C900^^^GENHOSP^MR||DOE^JANE||19700101|F||||||||||||||||||||||\"\""},
     {Edit_DeathInformation}, 0, "A",
     {{"select DeathIndicator from AB_DeathInformation where AbstractID = {ID}", "<null>"},
      {"select DeathLocation from AB_DeathInformation where AbstractID = {ID}", "WARD"}}},
    // BasicOptions takes the lookup only: a language the lookup lacks clears it.
    {"LookupOnlyStoresNullForAnUnknownValue",
     {"insert into AB_BasicOption (AbstractID, Language, MaritalStatus) values ({ID}, 'F', 'S')"},
     {"PID|1||C900^^^GENHOSP^MR||DOE^JANE||19700101|F|||||||KLINGON|W"},
     {Edit_BasicOptions}, 0, "A",
     {{"select Language from AB_BasicOption where AbstractID = {ID}", "<null>"},
      {"select MaritalStatus from AB_BasicOption where AbstractID = {ID}", "W"}}},
    // MentalHealth takes the lookup, else the received value.
    {"LookupElseRawStoresTheReceivedValue",
     {"insert into HL7_FieldMapping (segmentid, Sequence, Sub_Sequence, Tri_Sequence, MapToTable, "
      "MapToField, LookUpTable, IsUpdatable) values ('PV1', 16, 1, 0, 'AB_MENTALHEALTH', 'LegalStatus', 'YESNO', 'Y')",
      "insert into HL7_FieldMapping (segmentid, Sequence, Sub_Sequence, Tri_Sequence, MapToTable, "
      "MapToField, LookUpTable, IsUpdatable) values ('PV1', 15, 1, 0, 'AB_MENTALHEALTH', 'ReferralSource', 'YESNO', 'Y')"},
     {Pid, "PV1|1|I|W1^101^A^GENHOSP||||||||||||Y|FORM3"},
     {Edit_MentalHealth}, 0, "A",
     {{"select ReferralSource from AB_MentalHealth where AbstractID = {ID}", "Y"},
      {"select LegalStatus from AB_MentalHealth where AbstractID = {ID}", "FORM3"}}},
    // A user saved the abstract: fields marked not updatable keep their values.
    {"SavedAbstractKeepsFieldsNotUpdatable",
     {"insert into AB_BasicOption (AbstractID, Language) values ({ID}, 'F')",
      "insert into AB_DeathInformation (AbstractID, DeathIndicator) values ({ID}, 'N')",
      "insert into AB_diagnosis (AbstractID, Diagnosisoccurrence, DiagnosisCode) values ({ID}, 1, 'J189')"},
     {"PID|1||C900^^^GENHOSP^MR||DOE^JANE||19700101|F|||||||ENG|||||||||||||||Y",
      "DG1|1||I20.0"},
     {Edit_BasicOptions, Edit_DeathInformation, Edit_Diagnosis}, 2, "A",
     {{"select Language from AB_BasicOption where AbstractID = {ID}", "E"},
      {"select DeathIndicator from AB_DeathInformation where AbstractID = {ID}", "N"},
      {"select DiagnosisCode from AB_diagnosis where AbstractID = {ID}", "J189"}}},
    {"DiagnosesOverwriteStoredOccurrences",
     {"insert into AB_diagnosis (AbstractID, Diagnosisoccurrence, DiagnosisCode) values ({ID}, 1, 'R074')",
      "insert into AB_diagnosis (AbstractID, Diagnosisoccurrence, DiagnosisCode) values ({ID}, 2, 'R074')",
      "insert into AB_diagnosis (AbstractID, Diagnosisoccurrence, DiagnosisCode) values ({ID}, 3, 'R074')"},
     {Pid, "DG1|1||I20.0", "DG1|2||I10"},
     {Edit_Diagnosis}, 0, "A",
     {{"select count(*) from AB_diagnosis where AbstractID = {ID}", "3"},
      {"select DiagnosisCode from AB_diagnosis where AbstractID = {ID} and Diagnosisoccurrence = 1", "I200"},
      {"select DiagnosisCode from AB_diagnosis where AbstractID = {ID} and Diagnosisoccurrence = 2", "I10"},
      {"select DiagnosisCode from AB_diagnosis where AbstractID = {ID} and Diagnosisoccurrence = 3", "R074"}}},
    {"FirstDiagnosisIsType11",
     {},
     {Pid, "DG1|1||I20.0", "DG1|2||E11.9"},
     {Edit_Diagnosis}, 0, "A",
     {{"select DiagnosisType from AB_diagnosis where AbstractID = {ID} and Diagnosisoccurrence = 1", "11"},
      {"select DiagnosisType from AB_diagnosis where AbstractID = {ID} and Diagnosisoccurrence = 2", "<null>"},
      {"select DiagnosisICDType from AB_diagnosis where AbstractID = {ID} and Diagnosisoccurrence = 2", "X"},
      {"select DiagnosisCode from AB_diagnosis where AbstractID = {ID} and Diagnosisoccurrence = 2", "E119"}}},
    // Diagnosis 5 of the message is new: it follows the highest stored one.
    {"NewDiagnosisFollowsTheHighestStored",
     {"insert into AB_diagnosis (AbstractID, Diagnosisoccurrence, DiagnosisCode) values ({ID}, 1, 'R074')",
      "insert into AB_diagnosis (AbstractID, Diagnosisoccurrence, DiagnosisCode) values ({ID}, 2, 'I10')"},
     {Pid, "DG1|5||J18.9"},
     {Edit_Diagnosis}, 0, "A",
     {{"select DiagnosisCode from AB_diagnosis where AbstractID = {ID} and Diagnosisoccurrence = 3", "J189"},
      {"select count(*) from AB_diagnosis where AbstractID = {ID}", "3"}}},
    // Lookup only: a code the lookup lacks is stored as null.
    {"UnknownDiagnosisCodeIsNull",
     {},
     {Pid, "DG1|1||Z99.99"},
     {Edit_Diagnosis}, 0, "A",
     {{"select count(*) from AB_diagnosis where AbstractID = {ID} and DiagnosisCode is null", "1"}}},
    // Interventions keep the message's numbers (here the repetitions of
    // PR1-3), lookup else raw.
    {"InterventionsKeepTheMessageNumbers",
     {"insert into AB_Intervention (AbstractID, Intervoccurrence, IntervCode) values ({ID}, 1, '3IP10VX')"},
     {Pid, "PR1|||1.VA.53~9.ZZ.99||20261201101500"},
     {Edit_Intervention}, 0, "A",
     {{"select IntervCode from AB_Intervention where AbstractID = {ID} and Intervoccurrence = 1", "1VA53LAPN"},
      {"select IntervCode from AB_Intervention where AbstractID = {ID} and Intervoccurrence = 2", "9.ZZ.99"},
      {"select IntervICDType from AB_Intervention where AbstractID = {ID} and Intervoccurrence = 2", "X"},
      {"select count(*) from AB_Intervention where AbstractID = {ID}", "2"}}},
    {"NotesAreAppended",
     {"insert into AB_Notes (AbstractID, Notes) values ({ID}, 'A\r\n')"},
     {Pid, "NTE|1||B"},
     {Edit_Notes}, 2, "A",
     {{"select Notes from AB_Notes where AbstractID = {ID}", "A\r\nB\r\n"}}},
    {"FirstNoteStartsTheNotes",
     {},
     {Pid, "NTE|1||B"},
     {Edit_Notes}, 0, "A",
     {{"select Notes from AB_Notes where AbstractID = {ID}", "B\r\n"}}},
    // The first provider is the most responsible one whatever its field;
    // the others by the type their field names, with the site's services.
    {"ProvidersByType",
     {},
     {Pid, "PV1|1|I|W1^101^A^GENHOSP||||004777^ATTEND^AARON|7002^REFER^RITA|||||||||5120^CUTTER^CARL"},
     {Edit_Provider}, 0, "A",
     {{"select count(*) from AB_Provider where AbstractID = {ID}", "3"},
      {"select ProviderNumber from AB_Provider where AbstractID = {ID} and ProviderType = 1", "004777"},
      {"select ProviderService from AB_Provider where AbstractID = {ID} and ProviderType = 1", "10"},
      {"select ProviderNumber from AB_Provider where AbstractID = {ID} and ProviderType = 3", "7002"},
      {"select ProviderNumber from AB_Provider where AbstractID = {ID} and ProviderType = 2", "5120"},
      {"select ProviderService from AB_Provider where AbstractID = {ID} and ProviderType = 2", "20"}}},
    // An emergency abstract has no provider services.
    {"EmergencyProvidersHaveNoService",
     {},
     {Pid, "PV1|1|E|ER^1^A^GENER||||004777^ATTEND^AARON"},
     {Edit_Provider}, 0, "B",
     {{"select ProviderType from AB_Provider where AbstractID = {ID}", "1"},
      {"select ProviderService from AB_Provider where AbstractID = {ID}", "<null>"}}},
    {"ProviderOfTheSameTypeIsReplaced",
     {"insert into AB_Provider (AbstractID, ProviderOccurrence, ProviderNumber, ProviderType) values ({ID}, 1, '6001', 1)",
      "insert into AB_Provider (AbstractID, ProviderOccurrence, ProviderNumber, ProviderType) values ({ID}, 2, '6001', 2)"},
     {Pid, "PV1|1|I|W1^101^A^GENHOSP||||||||||||||5120"},
     {Edit_Provider}, 0, "A",
     {{"select count(*) from AB_Provider where AbstractID = {ID}", "2"},
      {"select ProviderNumber from AB_Provider where AbstractID = {ID} and ProviderOccurrence = 2", "5120"}}},
    {"SpecialCareUnitOnlyForInpatients",
     {},
     {Pid, "ZCD|1|CCU"},
     {Edit_SpecialCareUnit}, 0, "B",
     {{"select count(*) from AB_SpecialCareUnit where AbstractID = {ID}", "0"}}},
    {"SpecialCareUnitFillsTheLatestRow",
     {"insert into AB_SpecialCareUnit (AbstractID, SCUOccurrence, SCUUnit) values ({ID}, 1, '10')",
      "insert into AB_SpecialCareUnit (AbstractID, SCUOccurrence, SCUUnit) values ({ID}, 2, '10')"},
     {Pid, "ZCD|1|CCU|202612011030"},
     {Edit_SpecialCareUnit}, 0, "A",
     {{"select SCUUnit from AB_SpecialCareUnit where AbstractID = {ID} and SCUOccurrence = 2", "25"},
      {"select GetTimeString(SCUAdmitTime) from AB_SpecialCareUnit where AbstractID = {ID} and SCUOccurrence = 2", "10:30"},
      {"select SCUUnit from AB_SpecialCareUnit where AbstractID = {ID} and SCUOccurrence = 1", "10"}}},
    // A discharge from another area opens its row; a latest row without
    // area counts as the same area and takes the message's columns.
    {"DischargeFromANewAreaOpensItsRow",
     {"insert into AB_PatientService (AbstractID, ServiceOccurrence, ServiceNursingArea) values ({ID}, 1, '1WEST')"},
     {Pid, "PV1|1|I|W2^201^A^GENHOSP|||||||MED"},
     {dischargePatientService}, 0, "A",
     {{"select count(*) from AB_PatientService where AbstractID = {ID}", "2"},
      {"select ServiceNursingArea from AB_PatientService where AbstractID = {ID} and ServiceOccurrence = 2", "2WEST"},
      {"select ServiceNursingArea from AB_PatientService where AbstractID = {ID} and ServiceOccurrence = 1", "1WEST"}}},
    {"DischargeOverwritesALatestRowWithoutArea",
     {"insert into AB_PatientService (AbstractID, ServiceOccurrence, ServiceNursingArea) values ({ID}, 1, '1WEST')",
      "insert into AB_PatientService (AbstractID, ServiceOccurrence) values ({ID}, 2)"},
     {Pid, "PV1|1|I|W2^201^A^GENHOSP|||||||MED"},
     {dischargePatientService}, 0, "A",
     {{"select count(*) from AB_PatientService where AbstractID = {ID}", "2"},
      {"select ServiceNursingArea from AB_PatientService where AbstractID = {ID} and ServiceOccurrence = 2", "2WEST"},
      {"select Room from AB_PatientService where AbstractID = {ID} and ServiceOccurrence = 2", "201"}}},
    // Admission and update fill the latest service row; a new area opens none.
    {"PatientServiceFillsTheLatestRow",
     {"insert into AB_PatientService (AbstractID, ServiceOccurrence, ServiceNursingArea) values ({ID}, 1, '1WEST')",
      "insert into AB_PatientService (AbstractID, ServiceOccurrence, ServiceNursingArea) values ({ID}, 2, '2WEST')"},
     {Pid, "PV1|1|I|W3^301^B^GENHOSP|||||||SUR"},
     {editPatientService}, 0, "A",
     {{"select count(*) from AB_PatientService where AbstractID = {ID}", "2"},
      {"select ServiceNursingArea from AB_PatientService where AbstractID = {ID} and ServiceOccurrence = 2", "3EAST"},
      {"select PatientService from AB_PatientService where AbstractID = {ID} and ServiceOccurrence = 2", "20"},
      {"select Room from AB_PatientService where AbstractID = {ID} and ServiceOccurrence = 2", "301"}}},
};
// clang-format on

class AcuteEditorsTest : public ReferenceDbTest
{
  protected:
    qint32 newAbstract(const char* careType)
    {
        return scalar(QStringLiteral("insert into AB_abstract (ChartNumber, InstitutionNumber, "
                                     "CareType, ICDType) values ('C900', ?, 1, 'X') "
                                     "returning AbstractID"),
                      {QLatin1String(careType) == QLatin1String("B") ? 1002 : 1001})
            .toInt();
    }

    // The message's rows as the parser writes them, the context as the
    // handlers leave it for the editors.
    void prepare(const EditorCase& c, qint32 id)
    {
        exec(QStringLiteral("delete from hl7_tempimport"));
        QStringList lines{
            QStringLiteral("MSH|^~\\&|REG|GENHOSP|||20261212093000||ADT^A08|C1|P|2.3")};
        for (const char* s : c.segments)
            lines << QString::fromLatin1(s);
        writeMessage(lines);
        MessageContext& ctx = folder.ctx;
        ctx.connection = &connection();
        ctx.ResultText.clear();
        ctx.CriticalText.clear();
        ctx.SpecialEcho.clear();
        ctx.keys.CareType = QLatin1String(c.careType);
        ctx.keys.ICDType = QStringLiteral("X");
        ctx.AbstractID = id;
        ctx.History = c.history;
    }

    QString value(const char* sql, qint32 id)
    {
        const QVariant v =
            scalar(QString::fromLatin1(sql).replace(QLatin1String("{ID}"), QString::number(id)));
        return v.isNull() ? QStringLiteral("<null>") : v.toString();
    }

    ProgramFolder folder;
};

TEST_P(AcuteEditorsTest, EditorsWriteWhatTheMappingSays)
{
    for (const EditorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const qint32 id = newAbstract(c.careType);
        for (const char* sql : c.stored)
            exec(QString::fromLatin1(sql).replace(QLatin1String("{ID}"), QString::number(id)));
        prepare(c, id);
        for (Editor e : c.editors)
            e(folder.ctx);
        EXPECT_EQ(folder.ctx.CriticalText.toStdString(), "");
        for (const Check& check : c.checks)
            EXPECT_EQ(value(check.sql, id).toStdString(), check.expected) << check.sql;
        // Mapping rows a case added belong to it alone.
        exec(QStringLiteral("delete from HL7_FieldMapping where segmentid = 'PV1' and "
                            "MapToTable = 'AB_MENTALHEALTH'"));
    }
}

// Input the editors cannot write: a critical error under the editor's own
// name, the table row as it was, and the guard stopping later editors.
struct BadCase
{
    const char* name;
    const char* mapping; // an extra mapping row
    std::vector<const char*> segments;
    Editor editor;
    const char* critical;  // the start of the critical-error text
    const char* unchanged; // a count that stays 0
};

// clang-format off
const BadCase badCases[] = {
    {"MappedFieldThatIsNoColumn",
     "insert into HL7_FieldMapping (segmentid, Sequence, Sub_Sequence, Tri_Sequence, MapToTable, "
     "MapToField, IsUpdatable) values ('PV1', 16, 1, 0, 'AB_THERAPEUTIC', 'Speech Therapy;drop', 'Y')",
     {Pid, "PV1|1|I|W1^101^A^GENHOSP|||||||||||||Y"},
     Edit_Therapeutic,
     "Critical Error: Edit_Therapeutic -- Item cannot be found",
     "select count(*) from AB_Therapeutic"},
    // The final save of a single-row editor fails: reported, not lost.
    {"ValueThatDoesNotFitItsColumn",
     "insert into HL7_FieldMapping (segmentid, Sequence, Sub_Sequence, Tri_Sequence, MapToTable, "
     "MapToField, IsUpdatable) values ('PV1', 16, 1, 0, 'AB_REPRODUCTIVECARE', 'Gravida', 'Y')",
     {Pid, "PV1|1|I|W1^101^A^GENHOSP|||||||||||||MANY"},
     Edit_ReproductiveCare,
     "Critical Error: Edit_ReproductiveCare -- ",
     "select count(*) from AB_ReproductiveCare"},
};
// clang-format on

TEST_P(AcuteEditorsTest, InputTheEditorsCannotWriteIsTheirCriticalError)
{
    for (const BadCase& b : badCases) {
        SCOPED_TRACE(b.name);
        const qint32 id = newAbstract("A");
        exec(QString::fromLatin1(b.mapping));
        EditorCase c{b.name, {}, b.segments, {}, 0, "A", {}};
        prepare(c, id);
        b.editor(folder.ctx);
        EXPECT_TRUE(folder.ctx.CriticalText.startsWith(QLatin1String(b.critical)))
            << folder.ctx.CriticalText.toStdString();
        EXPECT_EQ(scalar(QString::fromLatin1(b.unchanged)).toInt(), 0);
        // The guard: nothing more is written for this message.
        const QString critical = folder.ctx.CriticalText;
        Edit_Notes(folder.ctx);
        EXPECT_EQ(folder.ctx.CriticalText, critical);
    }
}

// An abstract holds 25 diagnoses: the 26th is the editor's failure.
TEST_P(AcuteEditorsTest, MoreDiagnosesThanAnAbstractHoldsAreRefused)
{
    const qint32 id = newAbstract("A");
    EditorCase c{"Diagnoses", {}, {Pid}, {}, 0, "A", {}};
    prepare(c, id);
    QStringList lines{QStringLiteral("MSH|^~\\&|REG|GENHOSP|||20261212093000||ADT^A01|C1|P|2.3"),
                      QString::fromLatin1(Pid)};
    for (int i = 1; i <= 30; ++i)
        lines << QStringLiteral("DG1|%1||I10").arg(i);
    exec(QStringLiteral("delete from hl7_tempimport"));
    writeMessage(lines);
    Edit_Diagnosis(folder.ctx);
    EXPECT_TRUE(
        folder.ctx.CriticalText.startsWith(QLatin1String("Critical Error: Edit_Diagnosis -- ")))
        << folder.ctx.CriticalText.toStdString();
}

// A service field the table refuses (the bed mapped a second time, into the
// row's numeric occurrence): the editor's failure names that refusal, the
// fields before it are written and the one after it is not, whether the
// row's fields are saved one by one or together.
TEST_P(AcuteEditorsTest, ARefusedServiceFieldStopsTheFieldsAfterIt)
{
    const qint32 id = newAbstract("A");
    exec(QStringLiteral("insert into AB_PatientService (AbstractID, ServiceOccurrence, "
                        "ServiceNursingArea, PatientService) values (?, 1, '1WEST', '10')"),
         {id});
    exec(
        QStringLiteral("insert into HL7_FieldMapping (segmentid, Sequence, Sub_Sequence, "
                       "Tri_Sequence, MapToTable, MapToField, IsUpdatable) values ('PV1', 3, 3, 0, "
                       "'AB_PATIENTSERVICE', 'ServiceOccurrence', 'Y')"));
    EditorCase c{
        "RefusedServiceField", {}, {Pid, "PV1|1|I|W3^301^B^GENHOSP|||||||SUR"}, {}, 0, "A", {}};
    prepare(c, id);
    Edit_PatientService(folder.ctx, 1, 0);
    EXPECT_TRUE(folder.ctx.CriticalText.startsWith(
        QLatin1String("Critical Error: Edit_PatientService -- ")))
        << folder.ctx.CriticalText.toStdString();
    const char* row = " from AB_PatientService where AbstractID = {ID} and ServiceOccurrence = 1";
    EXPECT_EQ(value((std::string("select ServiceNursingArea") + row).c_str(), id), "3EAST");
    EXPECT_EQ(value((std::string("select Room") + row).c_str(), id), "301");
    EXPECT_EQ(value((std::string("select Bed") + row).c_str(), id), "B");
    EXPECT_EQ(value((std::string("select PatientService") + row).c_str(), id), "10");
    exec(QStringLiteral("delete from HL7_FieldMapping where MapToField = 'ServiceOccurrence'"));
}

INSTANTIATE_TEST_SUITE_P(Backends, AcuteEditorsTest,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendParamName);

} // namespace
} // namespace ovhl7::test
