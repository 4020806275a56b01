// The abstract's own procedures: the visit lookups of admission, discharge
// and update (HL7_SqlPatientAdmit, HL7_SqlPatientDischarge,
// HL7_SqlPatientUpdate), creating and updating the abstract
// (HL7_EditAbstract) and the outpatient visit record (HL7_EditAB_Main), and
// the housekeeping on one abstract (HL7_ClearPatient, HL7_GetAbHistory,
// HL7_A06_EditERAbstract, I_AB_History).

#include "db/Procedure.h"
#include "db/Sql.h"
#include "refdb/AbstractRecord.h"
#include "refdb/ClientIndexEntry.h"
#include "refdb/ProcArgs.h"
#include "refdb/ProcedureSets.h"

namespace ovhl7 {

namespace {

// Short aliases used in every ProcArgs declaration below.
constexpr auto In = ParamDirection::Input;
constexpr auto Out = ParamDirection::Output;
constexpr auto InOut = ParamDirection::InputOutput;
constexpr auto VarChar = ParamType::VarChar;
constexpr auto Integer = ParamType::Integer;

// Everything of an abstract, all keyed by AbstractID: what clearing an
// abstract removes.
const char* const sideTables[] = {
    "AB_PatientService",
    "AB_Provider",
    "AB_diagnosis",
    "AB_Intervention",
    "AB_MIS",
    "AB_SpecialCareUnit",
    "AB_Ancillary",
    "AB_BasicOption",
    "AB_Blood",
    "AB_UDAbstracting",
    "AB_CancerStaging",
    "AB_DeathInformation",
    "AB_MentalHealth",
    "AB_ReproductiveCare",
    "AB_Therapeutic",
    "AB_Notes",
    "AB_UserDefined",
    "AB_Manitoba",
    "AB_MB_ALC",
    "AB_NACRS",
    "AB_UDFieldsInteger",
    "AB_UDFieldsLookUp",
    "AB_UDFieldsSmallText",
    "AB_CCM_CancerCareInformation",
    "AB_CCM_Radiation",
    "AB_CCM_SystemicDrug",
    "AB_CJRR",
    "AB_Consult",
    "AB_DischargeDiagnosis",
    "AB_PresentingComplaints",
    "AB_Project",
    "CJRR_Abstract",
    "AB_History",
    // The visit record and the abstract itself go last: the visit is gone.
    "ab_main",
    "AB_abstract",
};

// Deletes the abstract's rows from each table in sideTables order, so ab_main and AB_abstract are
// removed after everything keyed to them.
void clearPatient(ProcedureCall& call)
{
    ProcArgs a(call, QStringLiteral("HL7_ClearPatient"), {{"AbstractID", Integer, In, 4}});
    // A missing identifier becomes -1, which matches no rows.
    const qint32 id = a.integer(0).value_or(-1);
    for (const char* t : sideTables)
        sqlExecute(call.connection,
                   QStringLiteral("delete from %1 where AbstractID = ?").arg(QLatin1String(t)),
                   {id});
}

void getAbHistory(ProcedureCall& call)
{
    ProcArgs a(call, QStringLiteral("HL7_GetAbHistory"),
               {{"@ID", Integer, In, 4}, {"@Count", Integer, Out, 4}});
    // @Count receives the save history computed by AbstractRecord::saveHistory.
    a.setInteger(1, AbstractRecord::saveHistory(call.connection, a.integer(0).value_or(-1)));
}

// An emergency visit kept as the start of an inpatient stay.
void a06EditErAbstract(ProcedureCall& call)
{
    ProcArgs a(call, QStringLiteral("HL7_A06_EditERAbstract"), {{"AbstractID", Integer, In, 4}});
    const qint32 id = a.integer(0).value_or(-1);
    // Sets care type 1, the code careTypeCode gives for A, and records A06 as the last event.
    sqlExecute(call.connection,
               QStringLiteral("update AB_abstract set CareType = 1, LastHL7Event = 'A06', "
                              "LastHL7Update = CURRENT_TIMESTAMP where AbstractID = ?"),
               {id});
    // ab_main stores the same code as text.
    sqlExecute(call.connection,
               QStringLiteral("update ab_main set CareType = '1' where AbstractID = ?"), {id});
}

void insertHistory(ProcedureCall& call)
{
    ProcArgs a(call, QStringLiteral("I_AB_History"),
               {{"AbID", Integer, In, 4}, {"History", Integer, In, 4}});
    // saveHistory excludes rows by History value 88888, not by SavedBy. A row written here with
    // any other History therefore counts as a user save.
    sqlExecute(call.connection,
               QStringLiteral("insert into AB_History (AbstractID, History, SavedBy, SavedOn) "
                              "values (?, ?, 'HL7', CURRENT_TIMESTAMP)"),
               {a.integer(0).value_or(-1), a.integer(1).value_or(0)});
}

void sqlPatientAdmit(ProcedureCall& call)
{
    ProcArgs a(call, QStringLiteral("HL7_SqlPatientAdmit"),
               {{"Chart", VarChar, In, 10},
                {"ADate", VarChar, In, 10},
                {"ATime", VarChar, In, 10},
                {"Count", Integer, Out, 4}});
    // Unlike findVisit, no institution is compared, so a matching visit at any institution counts.
    const QVariant n = sqlScalar(
        call.connection,
        QStringLiteral("select count(*) from AB_abstract where ChartNumber = ? "
                       "and GetDateString(AdmitDate) = ? and GetTimeString(AdmitTime) = ?"),
        {a.text(0).trimmed(), a.text(1).trimmed(), a.text(2).trimmed()});
    // Count is the fourth argument, index 3.
    a.setInteger(3, n.toInt());
}

// The visit's abstract with its discharge: -1 and empty texts when none.
struct FoundVisit
{
    // -1 with empty texts signals that no abstract was found.
    qint32 id = -1;
    QString dischargeDate;
    QString dischargeTime;
};

FoundVisit findVisit(ProcedureCall& call, const ProcArgs& a)
{
    // Newest first: the highest AbstractID wins among matching abstracts.
    const ResultSet rs = sqlSelect(
        call.connection,
        QStringLiteral("select AbstractID, GetDateString(DischargeDate), "
                       "GetTimeString(DischargeTime) from AB_abstract where ChartNumber = ? "
                       "and GetDateString(AdmitDate) = ? and GetTimeString(AdmitTime) = ? "
                       "and InstitutionNumber = ? order by AbstractID desc limit 1"),
        {a.text(0).trimmed(), a.text(1).trimmed(), a.text(2).trimmed(), a.integer(3).value_or(-1)});
    FoundVisit v;
    // With no row, the default -1 and empty texts are kept.
    if (!rs.rows.isEmpty()) {
        v.id = rs.rows[0][0].toInt();
        v.dischargeDate = rs.rows[0][1].toString();
        v.dischargeTime = rs.rows[0][2].toString();
    }
    return v;
}

void sqlPatientDischarge(ProcedureCall& call)
{
    ProcArgs a(call, QStringLiteral("HL7_SqlPatientDischarge"),
               {{"Chart", VarChar, In, 10},
                {"ADate", VarChar, In, 10},
                {"ATime", VarChar, In, 5},
                {"Inst", Integer, In, 4},
                {"AbID", Integer, Out, 10},
                {"DTime", VarChar, Out, 5}});
    const FoundVisit v = findVisit(call, a);
    // AbID is -1 when the visit is unknown; DTime is empty when there is none or it is null.
    a.setInteger(4, v.id);
    a.setText(5, v.dischargeTime);
}

void sqlPatientUpdate(ProcedureCall& call)
{
    ProcArgs a(call, QStringLiteral("HL7_SqlPatientUpdate"),
               {{"Chart", VarChar, In, 10},
                {"ADate", VarChar, In, 10},
                {"ATime", VarChar, In, 5},
                {"Inst", Integer, In, 4},
                {"Enc", VarChar, In, 20},
                {"AbID", Integer, Out, 10},
                {"DDate", VarChar, Out, 10},
                {"DTime", VarChar, Out, 5}});
    // Same lookup as discharge, but it reports the discharge date as well.
    const FoundVisit v = findVisit(call, a);
    a.setInteger(5, v.id);
    a.setText(6, v.dischargeDate);
    a.setText(7, v.dischargeTime);
}

void editAbstract(ProcedureCall& call)
{
    ProcArgs a(call, QStringLiteral("HL7_EditAbstract"),
               {{"AbID", VarChar, InOut, 10},
                {"History", Integer, In, 4},
                {"Chart", VarChar, In, 10},
                {"CareType", VarChar, In, 10},
                {"Site", VarChar, In, 10},
                {"Inst", VarChar, In, 10},
                {"ICDType", VarChar, In, 10},
                {"Event", VarChar, In, 10},
                {"EncNo", VarChar, In, 20}});
    // Keys are read as trimmed text; non-numeric site or institution text becomes 0.
    AbstractRecord::Keys k;
    k.chart = a.text(2).trimmed();
    k.careType = a.text(3).trimmed();
    k.site = a.text(4).trimmed().toInt();
    k.institution = a.text(5).trimmed().toInt();
    k.icdType = a.text(6).trimmed();
    k.event = a.text(7).trimmed();
    k.encounter = a.text(8).trimmed();
    // A blank or "-1" AbID gives an identifier of 0 or below, so AbstractRecord::edit inserts a
    // new abstract.
    const qint32 id = AbstractRecord::edit(call.connection, a.text(0).trimmed().toInt(),
                                           a.integer(1).value_or(0), k);
    // Writes the identifier back into the same parameter, e.g. "1234".
    a.setText(0, QString::number(id));
}

// The visit record of an outpatient without abstract (AppType 2), created
// or updated by chart, admit date and time and institution; removed when
// the visit is cancelled or deleted (A11, A23), reopened by a cancelled
// discharge (A13).
void editAbMain(ProcedureCall& call)
{
    ProcArgs a(call, QStringLiteral("HL7_EditAB_Main"),
               {{"PatientID", VarChar, In, 10},
                {"ICDType", VarChar, In, 2},
                {"CareType", VarChar, In, 2},
                {"Chart", VarChar, In, 10},
                {"ADate", VarChar, In, 10},
                {"ATime", VarChar, In, 5},
                {"Inst", Integer, In, 10},
                {"DDate", VarChar, In, 10},
                {"DTime", VarChar, In, 5},
                {"Enc", VarChar, In, 20},
                {"Event", VarChar, In, 3},
                {"HospitalID", Integer, In, 4}});
    // A blank or all-space value becomes a typed null string, so the coalesce clauses below keep
    // the stored value.
    auto orNull = [](const QString& s) {
        return s.trimmed().isEmpty() ? QVariant(QMetaType::fromType<QString>())
                                     : QVariant(s.trimmed());
    };
    Connection& c = call.connection;
    const QString chart = a.text(3).trimmed();
    const qint32 hospital = a.integer(11).value_or(0);
    // A positive PatientID argument wins; otherwise the patient comes from the client index by
    // chart and hospital.
    QVariant patient = a.text(0).trimmed().toInt() > 0
                           ? QVariant(a.text(0).trimmed().toInt())
                           : ClientIndexEntry::patientOrNull(c, chart, hospital);
    // Only AppType 2 rows are considered. coalesce lets a blank admit time match a stored null
    // time, and the newest UniversalID wins.
    const QVariant existing =
        sqlScalar(c,
                  QStringLiteral("select UniversalID from ab_main where ChartNumber = ? and "
                                 "InstitutionNumber = ? and GetDateString(AdmitDate) = ? and "
                                 "coalesce(GetTimeString(AdmitTime), '') = ? and AppType = 2 "
                                 "order by UniversalID desc limit 1"),
                  {chart, a.integer(6).value_or(-1), a.text(4).trimmed(), a.text(5).trimmed()});
    // A cancelled or deleted visit goes; a cancelled discharge reopens it.
    const QString event = a.text(10).trimmed();
    // A11 and A23 delete the record if there is one and never create one.
    if (event == QLatin1String("A11") || event == QLatin1String("A23")) {
        if (!existing.isNull())
            sqlExecute(c, QStringLiteral("delete from ab_main where UniversalID = ?"), {existing});
        return;
    }
    // A13 reopens only an existing record. With none, control falls through and inserts a new one.
    if (event == QLatin1String("A13") && !existing.isNull()) {
        sqlExecute(c,
                   QStringLiteral("update ab_main set DischargeDate = null, DischargeTime = null, "
                                  "HL7Event = ? where UniversalID = ?"),
                   {event, existing});
        return;
    }
    // No matching record: a new AppType 2 row is inserted, with blanks stored as null.
    if (existing.isNull()) {
        sqlExecute(c,
                   QStringLiteral("insert into ab_main (PatientID, ChartNumber, HospitalID, "
                                  "InstitutionNumber, CareType, ICDType, AppType, AdmitDate, "
                                  "AdmitTime, DischargeDate, DischargeTime, EncounterNumber, "
                                  "HL7Event) values (?, ?, ?, ?, ?, ?, 2, ?, ?, ?, ?, ?, ?)"),
                   {patient, chart, hospital, a.integer(6).value_or(-1), orNull(a.text(2)),
                    orNull(a.text(1)), orNull(a.text(4)), orNull(a.text(5)), orNull(a.text(7)),
                    orNull(a.text(8)), orNull(a.text(9)), a.text(10).trimmed()});
        return;
    }
    // Blank fields keep their stored values through coalesce, while HL7Event is always replaced.
    sqlExecute(c,
               QStringLiteral("update ab_main set PatientID = coalesce(?, PatientID), "
                              "DischargeDate = coalesce(?, DischargeDate), "
                              "DischargeTime = coalesce(?, DischargeTime), "
                              "EncounterNumber = coalesce(?, EncounterNumber), HL7Event = ? "
                              "where UniversalID = ?"),
               {patient, orNull(a.text(7)), orNull(a.text(8)), orNull(a.text(9)),
                a.text(10).trimmed(), existing});
}

} // namespace

void addAbstractProcedures(ProcedureRegistry& registry)
{
    // Each name is registered with its handler; each handler declares its own parameter list when
    // called.
    registry.add(QStringLiteral("HL7_ClearPatient"), clearPatient);
    registry.add(QStringLiteral("HL7_GetAbHistory"), getAbHistory);
    registry.add(QStringLiteral("HL7_A06_EditERAbstract"), a06EditErAbstract);
    registry.add(QStringLiteral("I_AB_History"), insertHistory);
    registry.add(QStringLiteral("HL7_SqlPatientAdmit"), sqlPatientAdmit);
    registry.add(QStringLiteral("HL7_SqlPatientDischarge"), sqlPatientDischarge);
    registry.add(QStringLiteral("HL7_SqlPatientUpdate"), sqlPatientUpdate);
    registry.add(QStringLiteral("HL7_EditAbstract"), editAbstract);
    registry.add(QStringLiteral("HL7_EditAB_Main"), editAbMain);
}

} // namespace ovhl7
