// The message keys of the current message, from its import rows and the
// institution table (HL7_CheckValid), and the same keys for the acute
// abstracts of a mental-health stay (HL7_CheckValid_MH_DAD).
//
// Output positions (HL7_CheckValid; the MH_DAD variant stops before 12):
//   0 ChartNumber  1 AdmitDate  2 AdmitTime  3 DischargeDate  4 DischargeTime
//   5 InstitutionNumber (-1: unknown)  6 Institution (as received)
//   7 CareType  8 ICDType  9 SiteID  10 EncounterNumber  11 SpecialCase
//   12 HospitalID
// No output is ever null: the caller converts every one.

#include "db/Procedure.h"
#include "db/Sql.h"
#include "refdb/DateTimeFunctions.h"
#include "refdb/ImportedMessage.h"
#include "refdb/Institution.h"
#include "refdb/MessageFields.h"
#include "refdb/ProcArgs.h"
#include "refdb/ProcedureSets.h"

namespace ovhl7 {

namespace {

constexpr auto Out = ParamDirection::Output;
constexpr auto VarChar = ParamType::VarChar;
constexpr auto Integer = ParamType::Integer;

struct Keys
{
    QString chartNumber, admitDate, admitTime, dischargeDate, dischargeTime;
    qint32 institutionNumber = -1;
    QString institution, careType, icdType;
    qint32 siteId = 0;
    QString encounterNumber, specialCase;
    qint32 hospitalId = 0;
};

bool isDate(const QString& s)
{
    return s.size() == 10 && s[4] == u'-' && s[7] == u'-';
}

// Canadian intervention codes of hip and knee joint implantation, written
// with or without their dots: the joint replacements the registry wants.
bool hasJointReplacement(const ImportedMessage& m)
{
    for (int occ : m.occurrences(QStringLiteral("PR1"), 3)) {
        QString code = m.value(QStringLiteral("PR1"), 3, 1, occ).toUpper();
        code.remove(u'.');
        if (code.startsWith(QLatin1String("1VA53")) || code.startsWith(QLatin1String("1VC53")))
            return true;
    }
    return false;
}

// A special A08 carries no admit date: its visit is the latest abstract of
// the institution for the health card number the message gives.
void findVisitByHealthCard(Connection& c, const Institution& inst, const QString& hcn, Keys& k)
{
    const ResultSet rs = sqlSelect(
        c,
        QStringLiteral(
            "select a.AdmitDate, a.AdmitTime from AB_abstract a join CM_CPI p "
            "on p.ChartNumber = a.ChartNumber and p.HospitalID = coalesce(a.HospitalID, 0) "
            "where p.HealthCardNumber = ? and a.InstitutionNumber = ? "
            "order by a.AdmitDate desc, a.AdmitTime desc limit 1"),
        {hcn, inst.number});
    if (rs.rows.isEmpty())
        return;
    k.admitDate = DateTimeFunctions::dateString(rs.rows[0][0].toString());
    k.admitTime = DateTimeFunctions::timeString(rs.rows[0][1].toString());
}

QString specialCase(Connection& c, const Institution& inst, const ImportedMessage& m,
                    const MessageFields& f, bool acutePass, Keys& k)
{
    const QString& lock = inst.lockDownDate;
    if (!lock.isEmpty() && ((isDate(k.admitDate) && k.admitDate < lock) ||
                            (isDate(k.dischargeDate) && k.dischargeDate < lock)))
        return QStringLiteral("LockDown");
    if (inst.specialA08 && f.event == QLatin1String("A08") && k.admitDate.isEmpty()) {
        if (f.healthCard.isEmpty())
            return QStringLiteral("#&#&");
        findVisitByHealthCard(c, inst, f.healthCard, k);
        return f.healthCard;
    }
    if (inst.cjrr && hasJointReplacement(m))
        return QStringLiteral("CJRR");
    if (inst.mhToDad && !acutePass)
        return QStringLiteral("MHtoDAD");
    return QStringLiteral("");
}

// acutePass: the keys of a mental-health stay for its acute abstract, in
// the acute institution the mental-health one names (or, without one, in
// the mental-health institution with the acute care type).
Keys computeKeys(Connection& c, bool acutePass)
{
    const ImportedMessage m = ImportedMessage::load(c);
    const MessageFields f = MessageFields::current(c);
    Keys k;
    k.chartNumber = f.chartNumber;
    k.admitDate = f.admitDate;
    k.admitTime = f.admitTime;
    k.dischargeDate = f.dischargeDate;
    k.dischargeTime = f.dischargeTime;
    k.institution = f.institution;
    k.encounterNumber = f.encounterNumber;

    std::optional<Institution> inst = Institution::find(c, f.institution);
    if (!inst)
        return k;
    if (acutePass && inst->mhToDad) {
        std::optional<Institution> acute;
        if (inst->dadInstitution)
            acute = Institution::byNumber(c, *inst->dadInstitution);
        if (acute)
            inst = acute;
        else
            inst->careType = QStringLiteral("A");
    }
    k.institutionNumber = inst->number;
    k.careType = inst->careType;
    k.icdType = inst->icdType;
    k.siteId = inst->siteId;
    k.hospitalId = inst->hospitalId;
    k.specialCase = specialCase(c, *inst, m, f, acutePass, k);
    return k;
}

void writeKeys(ProcArgs& a, const Keys& k, bool withHospital)
{
    a.setText(0, k.chartNumber);
    a.setText(1, k.admitDate);
    a.setText(2, k.admitTime);
    a.setText(3, k.dischargeDate);
    a.setText(4, k.dischargeTime);
    a.setInteger(5, k.institutionNumber);
    a.setText(6, k.institution);
    a.setText(7, k.careType);
    a.setText(8, k.icdType);
    a.setInteger(9, k.siteId);
    a.setText(10, k.encounterNumber);
    a.setText(11, k.specialCase);
    if (withHospital)
        a.setInteger(12, k.hospitalId);
}

void checkValid(ProcedureCall& call)
{
    ProcArgs a(call, QStringLiteral("HL7_CheckValid"),
               {{"ChartNumber", VarChar, Out, 10},
                {"AdmitDate", VarChar, Out, 10},
                {"AdmitTime", VarChar, Out, 5},
                {"DischargeDate", VarChar, Out, 10},
                {"DischargeTime", VarChar, Out, 5},
                {"InstitutionNumber", Integer, Out, 4},
                {"Institution", VarChar, Out, 12},
                {"CareType", VarChar, Out, 1},
                {"ICDType", VarChar, Out, 1},
                {"SiteID", Integer, Out, 4},
                {"EncounterNumber", VarChar, Out, 20},
                {"SpecialCase", VarChar, Out, 20},
                {"HospitalID", Integer, Out, 4}});
    writeKeys(a, computeKeys(call.connection, false), true);
}

void checkValidMhDad(ProcedureCall& call)
{
    ProcArgs a(call, QStringLiteral("HL7_CheckValid_MH_DAD"),
               {{"ChartNumber", VarChar, Out, 10},
                {"AdmitDate", VarChar, Out, 10},
                {"AdmitTime", VarChar, Out, 5},
                {"DischargeDate", VarChar, Out, 10},
                {"DischargeTime", VarChar, Out, 5},
                {"InstitutionNumber", Integer, Out, 4},
                {"Institution", VarChar, Out, 12},
                {"CareType", VarChar, Out, 1},
                {"ICDType", VarChar, Out, 1},
                {"SiteID", Integer, Out, 4},
                {"EncounterNumber", VarChar, Out, 20},
                {"SpecialCase", VarChar, Out, 20}});
    writeKeys(a, computeKeys(call.connection, true), false);
}

} // namespace

void addCheckValidProcedures(ProcedureRegistry& registry)
{
    registry.add(QStringLiteral("HL7_CheckValid"), checkValid);
    registry.add(QStringLiteral("HL7_CheckValid_MH_DAD"), checkValidMhDad);
}

} // namespace ovhl7
