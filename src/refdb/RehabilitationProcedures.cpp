// Rehabilitation: the stays of RH_Assessment, each with its admission
// assessment (AssessmentType 1) and, once discharged, its discharge
// assessment (AssessmentType 2). A stay is a chart, an institution and an
// admit date. SaveHistory counts the saves of a user; an assessment whose
// IsCompleted is set (other than 1) counts as saved at least once.
//
// The lookups (HL7_RH_Sql*) only read: the interface decides from them
// whether the event is allowed. HL7_RH_ClientInfo writes the admission or
// discharge assessment, HL7_RH_A08 updates every assessment of the stay,
// HL7_RH_A13 removes a discharge and HL7_RH_A11 the whole stay.

#include "db/OvError.h"
#include "db/Procedure.h"
#include "db/Sql.h"
#include "refdb/ClientIndexEntry.h"
#include "refdb/ImportedMessage.h"
#include "refdb/Institution.h"
#include "refdb/MappedValues.h"
#include "refdb/MessageFields.h"
#include "refdb/ProcArgs.h"
#include "refdb/ProcedureSets.h"

namespace ovhl7 {

namespace {

constexpr auto In = ParamDirection::Input;
constexpr auto Out = ParamDirection::Output;
constexpr auto VarChar = ParamType::VarChar;
constexpr auto Integer = ParamType::Integer;

// The three stay parameters come first, in this order, in every lookup, because stayOf reads them
// by position 0, 1 and 2.
const ProcParam chart{"Chart", VarChar, In, 10};
const ProcParam aDate{"ADate", VarChar, In, 10};
const ProcParam instCode{"InstCode", VarChar, In, 10};

// The key of a stay. The admit date is kept as text, and the institution is -1 when the argument
// is not a usable integer.
struct Stay
{
    QString chart, admitDate;
    qint32 institution = -1;
};

// Trims chart and date so padded arguments still match. A missing institution becomes -1 and is
// bound as such in the where clause.
Stay stayOf(const ProcArgs& a)
{
    return {a.text(0).trimmed(), a.text(1).trimmed(), a.integer(2).value_or(-1)};
}

// Compares GetDateString(AdmitDate) with the bound text, so the same clause matches both the
// SQLite text column and the PostgreSQL date column. Its three placeholders take chart, date and
// institution in that order.
const QString stayWhere = QStringLiteral(
    " where ChartNumber = ? and GetDateString(AdmitDate) = ? and InstitutionNumber = ?");

// Values in the order of stayWhere's placeholders. Callers append any further values after them,
// e.g. keys(s) + {type}.
QVariantList keys(const Stay& s)
{
    return {s.chart, s.admitDate, s.institution};
}

// Counts the assessments of the stay with the given AssessmentType, 1 for admission and 2 for
// discharge. It is zero when the stay has none.
int countOf(Connection& c, const Stay& s, int type)
{
    return sqlScalar(c,
                     QStringLiteral("select count(*) from RH_Assessment") + stayWhere +
                         QStringLiteral(" and AssessmentType = ?"),
                     keys(s) + QVariantList{type})
        .toInt();
}

// The assessment of the stay of that type: its record and its history;
// -1 and 0 when there is none.
std::pair<qint32, qint32> assessment(Connection& c, const Stay& s, int type,
                                     const QString& encounter = {})
{
    // Picks the newest matching row by taking the highest RecordID.
    QString sql = QStringLiteral("select RecordID, SaveHistory, IsCompleted from RH_Assessment") +
                  stayWhere + QStringLiteral(" and AssessmentType = ?");
    QVariantList values = keys(s) + QVariantList{type};
    // With an encounter, rows that have no EncounterNumber still match, so an admission saved
    // before its encounter was known is found.
    if (!encounter.isEmpty()) {
        sql += QStringLiteral(" and (EncounterNumber is null or EncounterNumber = ?)");
        values << encounter;
    }
    const ResultSet rs =
        sqlSelect(c, sql + QStringLiteral(" order by RecordID desc limit 1"), values);
    if (rs.rows.isEmpty())
        return {-1, 0};
    const auto& r = rs.rows[0];
    // Example: SaveHistory 0 with IsCompleted 0 gives history 1. With IsCompleted null or 1, the
    // stored 0 stays.
    qint32 history = r[1].toInt();
    if (!r[2].isNull() && r[2].toInt() != 1 && history < 1)
        history = 1;
    return {r[0].toInt(), history};
}

void patientAdmit(ProcedureCall& call)
{
    ProcArgs a(call, QStringLiteral("HL7_RH_SqlPatientAdmit"),
               {chart, aDate, instCode, {"Count", Integer, Out, 4}});
    // Count is the number of admission assessments already on the stay.
    a.setInteger(3, countOf(call.connection, stayOf(a), 1));
}

void patientDischarge(ProcedureCall& call)
{
    ProcArgs a(
        call, QStringLiteral("HL7_RH_SqlPatientDischarge"),
        {chart, aDate, instCode, {"Count", Integer, Out, 4}, {"MissingAdmit", Integer, Out, 4}});
    const Stay s = stayOf(a);
    a.setInteger(3, countOf(call.connection, s, 2));
    // MissingAdmit is 1 when the stay has no admission assessment yet, else 0.
    a.setInteger(4, countOf(call.connection, s, 1) == 0 ? 1 : 0);
}

void patientUpdate(ProcedureCall& call)
{
    ProcArgs a(call, QStringLiteral("HL7_RH_SqlPatientUpdate"),
               {chart,
                aDate,
                instCode,
                {"Enc", VarChar, In, 20},
                {"AbID", Integer, Out, 4},
                {"History", Integer, Out, 4}});
    // Looks up the admission assessment, narrowed to the message's encounter when Enc is not
    // blank. AbID is -1 and History 0 when there is none.
    const auto [id, history] = assessment(call.connection, stayOf(a), 1, a.text(3).trimmed());
    a.setInteger(4, id);
    a.setInteger(5, history);
}

// Shared by both cancel lookups: type 2 finds the discharge, type 1 the admission. There is no
// encounter filter here.
void cancelLookup(ProcedureCall& call, const char* name, int type)
{
    ProcArgs a(call, QLatin1String(name),
               {chart, aDate, instCode, {"AbID", Integer, Out, 4}, {"History", Integer, Out, 4}});
    const auto [id, history] = assessment(call.connection, stayOf(a), type);
    a.setInteger(3, id);
    a.setInteger(4, history);
}

// The ten parameters of HL7_RH_ClientInfo and HL7_RH_A08.
struct ClientInfo
{
    // -1 when AbID is missing or not numeric; editClientInfo then creates a record.
    qint32 abId = -1;
    qint32 history = 0;
    QString chart, careType, icdType, event, encounter, admitDate, dischargeDate;
    qint32 institution = -1;
};

// The same ten parameters for both procedures. AbID is InputOutput for HL7_RH_ClientInfo, so a new
// RecordID can be returned, and Input for HL7_RH_A08. AbID and Inst are declared VarChar but read
// as integers.
ProcArgs clientInfoArgs(ProcedureCall& call, const char* name, ParamDirection abIdDirection)
{
    return ProcArgs(call, QLatin1String(name),
                    {{"AbID", VarChar, abIdDirection, 10},
                     {"History", Integer, In, 4},
                     {"Chart", VarChar, In, 10},
                     {"CareType", VarChar, In, 2},
                     {"Inst", VarChar, In, 10},
                     {"ICDType", VarChar, In, 2},
                     {"Event", VarChar, In, 4},
                     {"Enc", VarChar, In, 20},
                     {"ADate", VarChar, In, 10},
                     {"DDate", VarChar, In, 10}});
}

ClientInfo clientInfo(const ProcArgs& a)
{
    ClientInfo i;
    i.abId = a.integer(0).value_or(-1);
    i.history = a.integer(1).value_or(0);
    i.chart = a.text(2).trimmed();
    i.careType = a.text(3).trimmed();
    i.institution = a.integer(4).value_or(-1);
    i.icdType = a.text(5).trimmed();
    // Upper-cased so that the comparison with "A03" ignores case.
    i.event = a.text(6).trimmed().toUpper();
    i.encounter = a.text(7).trimmed();
    i.admitDate = a.text(8).trimmed();
    i.dischargeDate = a.text(9).trimmed();
    return i;
}

// Empty text and the two-character text of two double quotes both become a null string, so the
// column is stored as null rather than as that text.
QVariant orNull(const QString& s)
{
    return s.isEmpty() || s == QLatin1String("\"\"") ? QVariant(QMetaType::fromType<QString>())
                                                     : QVariant(s);
}

// The columns of an assessment that the field mapping (RH_CLIENTINFO) may fill.
const QStringList mappable = {QStringLiteral("PatientClass"), QStringLiteral("EncounterNumber"),
                              QStringLiteral("AdmitTime"), QStringLiteral("DischargeTime")};

// Writes each mapped value of RH_CLIENTINFO for the allowed columns to the record, one update per
// column. An empty value is stored as null. The creating flag is passed through to forColumns.
void applyMapped(Connection& c, qint32 recordId, bool creating)
{
    const QVector<MappedValue> values =
        MappedValues::load(c, QStringLiteral("RH_CLIENTINFO")).forColumns(mappable, creating);
    for (const MappedValue& v : values)
        sqlExecute(
            c, QStringLiteral("update RH_Assessment set %1 = ? where RecordID = ?").arg(v.field),
            {v.value.toString().isEmpty() ? QVariant(QMetaType::fromType<QString>()) : v.value,
             recordId});
}

// 0 when the institution number matches no institution.
qint32 hospitalOf(Connection& c, qint32 institution)
{
    const auto inst = Institution::byNumber(c, institution);
    return inst ? inst->hospitalId : 0;
}

// Creates the admission assessment (A01) or the discharge assessment (A03)
// when AbID is -1, else updates the assessment AbID; gives back its record.
void editClientInfo(ProcedureCall& call)
{
    ProcArgs a = clientInfoArgs(call, "HL7_RH_ClientInfo", ParamDirection::InputOutput);
    const ClientInfo i = clientInfo(a);
    Connection& c = call.connection;
    const MessageFields f = MessageFields::current(c);
    const qint32 hospital = hospitalOf(c, i.institution);
    // May be null. The update paths then keep the stored PatientID through coalesce.
    const QVariant patient = ClientIndexEntry::patientOrNull(c, i.chart, hospital);
    // A blank Enc falls back to the encounter number of the current message.
    const QString encounter = i.encounter.isEmpty() ? f.encounterNumber : i.encounter;
    const Stay s{i.chart, i.admitDate, i.institution};
    qint32 id = i.abId;
    // Any id of 0 or below creates a row, not only -1.
    const bool creating = id <= 0;
    if (creating) {
        const bool discharge = i.event == QLatin1String("A03");
        // On A03 the admission assessment of the stay first receives the discharge date and time,
        // then a separate discharge assessment (type 2) is inserted below.
        if (discharge)
            sqlExecute(c,
                       QStringLiteral("update RH_Assessment set DischargeDate = ?, "
                                      "DischargeTime = ?, LastHL7Event = ?, "
                                      "LastHL7Update = CURRENT_TIMESTAMP") +
                           stayWhere + QStringLiteral(" and AssessmentType = 1"),
                       QVariantList{orNull(i.dischargeDate), orNull(f.dischargeTime), i.event} +
                           keys(s));
        // Admission rows get null discharge date and time. SaveHistory takes the History argument.
        // RecordID comes back through the returning clause.
        id = sqlScalar(c,
                       QStringLiteral("insert into RH_Assessment (PatientID, ChartNumber, "
                                      "HospitalID, InstitutionNumber, EncounterNumber, "
                                      "AssessmentType, AdmitDate, AdmitTime, DischargeDate, "
                                      "DischargeTime, SaveHistory, LastHL7Event, LastHL7Update) "
                                      "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                                      "CURRENT_TIMESTAMP) returning RecordID"),
                       {patient, i.chart, hospital, i.institution, orNull(encounter),
                        discharge ? 2 : 1, orNull(i.admitDate), orNull(f.admitTime),
                        orNull(discharge ? i.dischargeDate : QString()),
                        orNull(discharge ? f.dischargeTime : QString()), i.history, i.event})
                 .toInt();
    } else {
        // Zero affected rows means AbID names no assessment, which is reported as CommandFailed
        // rather than ignored.
        if (sqlExecute(
                c,
                QStringLiteral("update RH_Assessment set PatientID = coalesce(?, PatientID), "
                               "EncounterNumber = coalesce(?, EncounterNumber), "
                               "LastHL7Event = ?, LastHL7Update = CURRENT_TIMESTAMP "
                               "where RecordID = ?"),
                {patient, orNull(encounter), i.event, id}) == 0)
            throw OvError(ErrorNumbers::CommandFailed,
                          QStringLiteral("Assessment %1 does not exist.").arg(id));
    }
    // Runs after both the create and the update branch, so mapped values overwrite what was just
    // written.
    applyMapped(c, id, creating);
    // Gives back the new or existing RecordID as text in AbID.
    a.setText(0, QString::number(id));
}

// Every assessment of the stay of AbID takes the message's values.
void updateMultiAbstract(ProcedureCall& call)
{
    ProcArgs a = clientInfoArgs(call, "HL7_RH_A08", In);
    const ClientInfo i = clientInfo(a);
    Connection& c = call.connection;
    const MessageFields f = MessageFields::current(c);
    const QVariant patient =
        ClientIndexEntry::patientOrNull(c, i.chart, hospitalOf(c, i.institution));
    const QString encounter = i.encounter.isEmpty() ? f.encounterNumber : i.encounter;
    // The self-join yields every assessment with the same chart, institution and admit date as
    // AbID, AbID included. It is empty when AbID does not exist, and then nothing is updated.
    const ResultSet stay = sqlSelect(
        c,
        QStringLiteral("select b.RecordID from RH_Assessment a join RH_Assessment b "
                       "on b.ChartNumber = a.ChartNumber and b.InstitutionNumber = "
                       "a.InstitutionNumber and b.AdmitDate = a.AdmitDate where a.RecordID = ?"),
        {i.abId});
    for (const auto& r : stay.rows) {
        // Coalesce keeps stored values where the message gives none; LastHL7Event is always
        // replaced.
        sqlExecute(c,
                   QStringLiteral("update RH_Assessment set PatientID = coalesce(?, PatientID), "
                                  "EncounterNumber = coalesce(?, EncounterNumber), "
                                  "AdmitTime = coalesce(?, AdmitTime), "
                                  "LastHL7Event = ?, LastHL7Update = CURRENT_TIMESTAMP "
                                  "where RecordID = ?"),
                   {patient, orNull(encounter), orNull(f.admitTime), i.event, r[0]});
        // Called with creating false for each record of the stay.
        applyMapped(c, r[0].toInt(), false);
    }
}

// The discharge assessment goes and the stay is open again.
void cancelDischarge(ProcedureCall& call)
{
    ProcArgs a(call, QStringLiteral("HL7_RH_A13"), {{"AbID", VarChar, In, 10}});
    Connection& c = call.connection;
    const qint32 id = a.integer(0).value_or(-1);
    // Clears the discharge date and time on the admission assessment of AbID's stay before the
    // delete below. Were the order reversed, the deleted row could no longer identify the stay.
    sqlExecute(
        c,
        QStringLiteral("update RH_Assessment set DischargeDate = null, DischargeTime = null, "
                       "LastHL7Event = 'A13', LastHL7Update = CURRENT_TIMESTAMP "
                       "where AssessmentType = 1 and RecordID in (select b.RecordID from "
                       "RH_Assessment a join RH_Assessment b on b.ChartNumber = "
                       "a.ChartNumber and b.InstitutionNumber = a.InstitutionNumber and "
                       "b.AdmitDate = a.AdmitDate where a.RecordID = ?)"),
        {id});
    // Removes AbID only when it is a discharge assessment. If AbID is an admission, the update
    // above still clears its discharge fields and nothing is deleted.
    sqlExecute(c,
               QStringLiteral("delete from RH_Assessment where RecordID = ? and "
                              "AssessmentType = 2"),
               {id});
}

// The whole stay of AbID goes.
void cancelAdmit(ProcedureCall& call)
{
    ProcArgs a(call, QStringLiteral("HL7_RH_A11"), {{"AbID", VarChar, In, 10}});
    Connection& c = call.connection;
    // Collects the stay's RecordIDs first, then deletes them one by one. AbID may be either
    // assessment type.
    const ResultSet stay = sqlSelect(
        c,
        QStringLiteral("select b.RecordID from RH_Assessment a join RH_Assessment b "
                       "on b.ChartNumber = a.ChartNumber and b.InstitutionNumber = "
                       "a.InstitutionNumber and b.AdmitDate = a.AdmitDate where a.RecordID = ?"),
        {a.integer(0).value_or(-1)});
    for (const auto& r : stay.rows)
        sqlExecute(c, QStringLiteral("delete from RH_Assessment where RecordID = ?"), {r[0]});
}

} // namespace

// The registered names match those given to ProcArgs in each handler. The two cancel lookups share
// cancelLookup and differ only in the assessment type they find.
void addRehabilitationProcedures(ProcedureRegistry& registry)
{
    registry.add(QStringLiteral("HL7_RH_SqlPatientAdmit"), patientAdmit);
    registry.add(QStringLiteral("HL7_RH_SqlPatientDischarge"), patientDischarge);
    registry.add(QStringLiteral("HL7_RH_SqlPatientUpdate"), patientUpdate);
    registry.add(QStringLiteral("HL7_RH_SqlCancelDischarge"),
                 [](ProcedureCall& c) { cancelLookup(c, "HL7_RH_SqlCancelDischarge", 2); });
    registry.add(QStringLiteral("HL7_RH_SqlCancelAdmit"),
                 [](ProcedureCall& c) { cancelLookup(c, "HL7_RH_SqlCancelAdmit", 1); });
    registry.add(QStringLiteral("HL7_RH_ClientInfo"), editClientInfo);
    registry.add(QStringLiteral("HL7_RH_A08"), updateMultiAbstract);
    registry.add(QStringLiteral("HL7_RH_A13"), cancelDischarge);
    registry.add(QStringLiteral("HL7_RH_A11"), cancelAdmit);
}

} // namespace ovhl7
