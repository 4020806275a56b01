// The abstract tables seen through the field mapping: the mapping views
// (HL7_GetViewAB_...) that the interface's editors read, and the
// whole-table editors (HL7_EditManitoba, HL7_EditAB_...) that apply the
// mapping themselves, with the registry abstract (HL7_CJRR_Process) and
// the special-care-unit rows (HL7_EditAB_SCU).

#include "db/Procedure.h"
#include "db/Sql.h"
#include "refdb/MappingApplier.h"
#include "refdb/MappingRows.h"
#include "refdb/ProcArgs.h"
#include "refdb/ProcedureSets.h"

namespace ovhl7 {

namespace {

// Short aliases used in every ProcArgs declaration below.
constexpr auto In = ParamDirection::Input;
constexpr auto VarChar = ParamType::VarChar;
constexpr auto Integer = ParamType::Integer;

// The mapping view of each table the interface edits row by row.
const char* const viewTables[] = {
    "Provider",
    "PatientService",
    "BasicOption",
    "Blood",
    "UDAbstracting",
    "CancerStaging",
    "DeathInformation",
    "Diagnosis",
    "Intervention",
    "MentalHealth",
    "MIS",
    "Notes",
    "ReproductiveCare",
    "SpecialCareUnit",
    "Therapeutic",
    "UserDefined",
    "Ancillary",
};

// A view answers with the number of its rows first, as a server's count
// message would come, then the rows: callers keep the last result set.
void mappingView(ProcedureCall& call, const QString& word)
{
    // Declares no arguments.
    ProcArgs a(call, QStringLiteral("HL7_GetViewAB_") + word, {});
    // The rows come through the field mapping of AB_ plus the word, e.g. "Blood" reads AB_Blood.
    ResultSet rows = MappingRows::load(call.connection, QStringLiteral("AB_") + word);
    ResultSet count;
    count.columns = QStringList{QStringLiteral("Rows")};
    // A single row with one column, "Rows", e.g. {3} when the view has three rows.
    count.rows << QVector<QVariant>{rows.rows.size()};
    // The order matters: count first, rows last, so a caller that keeps only the last set gets the
    // rows.
    call.resultSets << count << rows;
}

// The side tables of the whole-table editors.
struct TableEditor
{
    // Used both as the registry key and as the name given to ProcArgs.
    const char* procedure;
    // The table name, and in the second slot either an occurrence name or nullptr.
    SideTable side;
    // In the editor list, true only for HL7_EditAB_CCM_CancerCareInformation, which takes four
    // parameters instead of two.
    bool withChartAndHospital;
};

// clang-format off
const TableEditor tableEditors[] = {
    {"HL7_EditManitoba",                     {"AB_Manitoba",                  nullptr},                 false},
    {"HL7_EditAB_MB_ALC",                    {"AB_MB_ALC",                    "ALCOccurrence"},         false},
    {"HL7_EditAB_NACRS",                     {"AB_NACRS",                     nullptr},                 false},
    {"HL7_EditAB_UDFieldsInteger",           {"AB_UDFieldsInteger",           nullptr},                 false},
    {"HL7_EditAB_UDFieldsLookUp",            {"AB_UDFieldsLookUp",            nullptr},                 false},
    {"HL7_EditAB_UDFieldsSmallText",         {"AB_UDFieldsSmallText",         nullptr},                 false},
    {"HL7_EditAB_CCM_CancerCareInformation", {"AB_CCM_CancerCareInformation", nullptr},                 true},
    {"HL7_EditAB_CCM_Radiation",             {"AB_CCM_Radiation",             "RadiationOccurrence"},   false},
    {"HL7_EditAB_CCM_SystemicDrug",          {"AB_CCM_SystemicDrug",          "DrugOccurrence"},        false},
    {"HL7_EditAB_CJRR",                      {"AB_CJRR",                      nullptr},                 false},
    {"HL7_EditAB_Consult",                   {"AB_Consult",                   "ConsultOccurrence"},     false},
    {"HL7_EditAB_DischargeDiagnosis",        {"AB_DischargeDiagnosis",        "DischargeDiagnosisOccurrence"}, false},
    {"HL7_EditAB_PresentingComplaints",      {"AB_PresentingComplaints",      "ComplaintOccurrence"},   false},
    {"HL7_EditAB_Project",                   {"AB_Project",                   "ProjectOccurrence"},     false},
};
// clang-format on

void tableEditor(ProcedureCall& call, const TableEditor& e)
{
    const QString name = QLatin1String(e.procedure);
    if (e.withChartAndHospital) {
        ProcArgs a(call, name,
                   {{"AbID", VarChar, In, 10},
                    {"Chart", VarChar, In, 10},
                    {"HospitalID", Integer, In, 4},
                    {"History", Integer, In, 4}});
        // AbID arrives as text, is trimmed and converted, so non-numeric text gives 0. A missing
        // History or HospitalID also becomes 0. ChartNumber and HospitalID go to the applier as
        // extra column values.
        MappingApplier::apply(call.connection, e.side, a.text(0).trimmed().toInt(),
                              a.integer(3).value_or(0),
                              {{QStringLiteral("ChartNumber"), a.text(1).trimmed()},
                               {QStringLiteral("HospitalID"), a.integer(2).value_or(0)}});
        return;
    }
    // The common form: just AbID and History.
    ProcArgs a(call, name, {{"AbID", VarChar, In, 10}, {"History", Integer, In, 4}});
    MappingApplier::apply(call.connection, e.side, a.text(0).trimmed().toInt(),
                          a.integer(1).value_or(0));
}

// The joint-replacement registry's copy of the visit's keys.
void cjrrProcess(ProcedureCall& call)
{
    ProcArgs a(call, QStringLiteral("HL7_CJRR_Process"),
               {{"AbID", VarChar, In, 10},
                {"Chart", VarChar, In, 10},
                {"Inst", VarChar, In, 10},
                {"CareType", VarChar, In, 10},
                {"AdmitDate", VarChar, In, 10},
                {"AdmitTime", VarChar, In, 5},
                {"HospitalID", Integer, In, 4},
                {"Event", VarChar, In, 10}});
    // The abstract identifier comes as text; blank or non-numeric text gives 0.
    const qint32 id = a.text(0).trimmed().toInt();
    Connection& c = call.connection;
    // Deleting before inserting keeps at most one registry row per abstract from this procedure,
    // replaced on each call.
    sqlExecute(c, QStringLiteral("delete from CJRR_Abstract where AbstractID = ?"), {id});
    // Inst is converted to an integer and HospitalID defaults to 0. SubmittedOn takes the server's
    // current time.
    sqlExecute(c,
               QStringLiteral("insert into CJRR_Abstract (AbstractID, ChartNumber, "
                              "InstitutionNumber, CareType, AdmitDate, AdmitTime, HospitalID, "
                              "HL7Event, SubmittedOn) values (?, ?, ?, ?, ?, ?, ?, ?, "
                              "CURRENT_TIMESTAMP)"),
               {id, a.text(1).trimmed(), a.text(2).trimmed().toInt(), a.text(3).trimmed(),
                a.text(4).trimmed(), a.text(5).trimmed(), a.integer(6).value_or(0),
                a.text(7).trimmed()});
}

// The special-care-unit rows by message occurrence; the save-history count
// comes as one character.
void editScu(ProcedureCall& call)
{
    ProcArgs a(call, QStringLiteral("HL7_EditAB_SCU"),
               {{"AbID", VarChar, In, 10}, {"History", VarChar, In, 1}});
    // History is a single character, so "2" gives 2 and a blank gives 0.
    MappingApplier::apply(call.connection, {"AB_SpecialCareUnit", "SCUOccurrence"},
                          a.text(0).trimmed().toInt(), a.text(1).trimmed().toInt());
}

} // namespace

void addAbstractTableProcedures(ProcedureRegistry& registry)
{
    // One view procedure per word, e.g. "Blood" registers HL7_GetViewAB_Blood. The word is
    // captured by value.
    for (const char* word : viewTables) {
        const QString w = QLatin1String(word);
        registry.add(QStringLiteral("HL7_GetViewAB_") + w,
                     [w](ProcedureCall& c) { mappingView(c, w); });
    }
    for (const TableEditor& e : tableEditors)
        registry.add(QLatin1String(e.procedure), [&e](ProcedureCall& c) { tableEditor(c, e); });
    // The two editors whose parameter lists do not fit the table form are registered separately.
    registry.add(QStringLiteral("HL7_CJRR_Process"), cjrrProcess);
    registry.add(QStringLiteral("HL7_EditAB_SCU"), editScu);
}

} // namespace ovhl7
