#include "refdb/Institution.h"

#include "db/Sql.h"
#include "refdb/DateTimeFunctions.h"

namespace ovhl7 {

namespace {

const QString selectList = QStringLiteral(
    "select InstitutionNumber, InstitutionCode, CareType, ICDType, SiteID, HospitalID, "
    "LockDownDate, MHtoDAD, DADInstitutionNumber, CJRR, SpecialA08 "
    "from HL7_Institution ");

std::optional<Institution> first(Connection& connection, const QString& where,
                                 const QVariantList& values)
{
    const ResultSet rs = sqlSelect(connection, selectList + where, values);
    if (rs.rows.isEmpty())
        return std::nullopt;
    const auto& r = rs.rows.first();
    Institution i;
    i.number = r[0].toInt();
    i.code = r[1].toString().trimmed();
    i.careType = r[2].toString().trimmed();
    i.icdType = r[3].toString().trimmed();
    i.siteId = r[4].toInt();
    i.hospitalId = r[5].toInt();
    i.lockDownDate = DateTimeFunctions::dateString(r[6].toString());
    i.mhToDad = r[7].toString() == QLatin1String("Y");
    if (!r[8].isNull())
        i.dadInstitution = r[8].toInt();
    i.cjrr = r[9].toString() == QLatin1String("Y");
    i.specialA08 = r[10].toString() == QLatin1String("Y");
    return i;
}

} // namespace

std::optional<Institution> Institution::find(Connection& connection, const QString& received)
{
    const QString code = received.trimmed();
    if (code.isEmpty())
        return std::nullopt;
    if (auto i =
            first(connection, QStringLiteral("where upper(InstitutionCode) = ?"), {code.toUpper()}))
        return i;
    bool numeric = false;
    const qint32 number = code.toInt(&numeric);
    return numeric ? byNumber(connection, number) : std::nullopt;
}

std::optional<Institution> Institution::byNumber(Connection& connection, qint32 number)
{
    return first(connection, QStringLiteral("where InstitutionNumber = ?"), {number});
}

} // namespace ovhl7
