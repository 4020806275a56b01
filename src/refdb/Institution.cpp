/*
 * Looks up institutions in HL7_Institution. Every lookup scans one cached result set that
 * cachedSelect keeps for the table. fromRow turns a row into an Institution by column position,
 * and first returns the first row a predicate accepts. find tries the code first and the
 * institution number second. keepsAbstracts tests a care type against a fixed list of programme
 * letters.
 */
#include "refdb/Institution.h"

#include "db/AsciiCase.h"
#include "db/Cached.h"
#include "db/Sql.h"
#include "refdb/DateTimeFunctions.h"

namespace ovhl7 {

namespace {

// fromRow reads these columns by index, so adding or moving a column here means changing its
// indices too.
const QString selectList = QStringLiteral(
    "select InstitutionNumber, InstitutionCode, CareType, ICDType, SiteID, HospitalID, "
    "LockDownDate, MHtoDAD, DADInstitutionNumber, CJRR, SpecialA08 "
    "from HL7_Institution");

// The site's institutions, read whole and kept while the table is unchanged.
ResultSet institutions(Connection& connection)
{
    return cachedSelect(connection, {QByteArrayLiteral("hl7_institution")}, selectList);
}

Institution fromRow(const QVector<QVariant>& r)
{
    Institution i;
    i.number = r[0].toInt();
    i.code = r[1].toString().trimmed();
    i.careType = r[2].toString().trimmed();
    i.icdType = r[3].toString().trimmed();
    i.siteId = r[4].toInt();
    i.hospitalId = r[5].toInt();
    i.lockDownDate = DateTimeFunctions::dateString(r[6].toString());
    // Only an exact "Y" counts as true, because the value is not trimmed or case folded; "y" gives
    // false.
    i.mhToDad = r[7].toString() == QLatin1String("Y");
    // A null DAD number leaves dadInstitution empty instead of turning it into 0.
    if (!r[8].isNull())
        i.dadInstitution = r[8].toInt();
    i.cjrr = r[9].toString() == QLatin1String("Y");
    i.specialA08 = r[10].toString() == QLatin1String("Y");
    return i;
}

template <typename Match> std::optional<Institution> first(Connection& connection, Match&& match)
{
    // This is a linear scan in result order, so when several rows match, only the first is
    // returned.
    for (const QVector<QVariant>& r : institutions(connection).rows) {
        if (match(r))
            return fromRow(r);
    }
    return std::nullopt;
}

} // namespace

bool keepsAbstracts(const QString& careType)
{
    // The value is trimmed and upper-cased first, so " m " matches M and gives false.
    const QString c = upperCased(careType.trimmed());
    for (const char* programme : {"K", "R", "M", "L", "P", "N"}) {
        if (c == QLatin1String(programme))
            return false;
    }
    return true;
}

std::optional<Institution> Institution::find(Connection& connection, const QString& received)
{
    const QString code = received.trimmed();
    if (code.isEmpty())
        return std::nullopt;
    const QString upper = upperCased(code);
    // Codes are tried before numbers, so a received "12" finds an institution whose code is "12"
    // before institution number 12.
    if (auto i = first(connection, [&](const QVector<QVariant>& r) {
            return upperCased(r[1].toString()) == upper;
        }))
        return i;
    bool numeric = false;
    // For example, "12" parses to 12 and goes to byNumber, while "A1" fails to parse and gives
    // nothing.
    const qint32 number = code.toInt(&numeric);
    return numeric ? byNumber(connection, number) : std::nullopt;
}

std::optional<Institution> Institution::byNumber(Connection& connection, qint32 number)
{
    return first(connection, [&](const QVector<QVariant>& r) {
        // A null number is skipped, because toInt would read it as 0 and match number 0.
        return !r[0].isNull() && r[0].toInt() == number;
    });
}

} // namespace ovhl7
