/*
 * Finds a chart's latest abstract in the message's hospital, either directly in AB_abstract or
 * through the latest ab_main visit. It returns its identifier, stored care-type code and date
 * strings. It can also close an abstract by copying its admit date into its discharge date.
 */
#include "acute/LatestAbstract.h"

#include "common/MessageContext.h"
#include "db/Connection.h"
#include "db/Sql.h"
#include "db/SqlDialect.h"

namespace ovhl7 {

namespace {

// Reads the first row AB_abstract gives for the condition. The dates pass through the database's
// GetDateString function, and the four columns are read by position in the order selected.
LatestAbstract readAbstract(Connection& c, const QString& where, const QVariantList& values)
{
    const Backend b = c.backend();
    const ResultSet rs = sqlSelect(
        c,
        selectFirst(b, QStringLiteral("AbstractID, CareType, %1(AdmitDate), %1(DischargeDate) "
                                      "from AB_abstract where ")
                               .arg(databaseFunction(b, QStringLiteral("GetDateString"))) +
                           where),
        values);
    LatestAbstract a;
    // No row leaves found false and abstractId -1.
    if (rs.rows.isEmpty())
        return a;
    a.found = true;
    a.abstractId = rs.rows[0][0].toInt();
    a.careTypeCode = rs.rows[0][1].toInt();
    a.admitDate = rs.rows[0][2].toString().trimmed();
    a.dischargeDate = rs.rows[0][3].toString().trimmed();
    return a;
}

} // namespace

LatestAbstract latestAbstract(MessageContext& ctx)
{
    Connection& c = sharedConnection(ctx);
    // HospitalID is wrapped in ifNull with 0, so abstracts without a hospital match a message
    // hospital of 0.
    return readAbstract(
        c,
        QStringLiteral("ChartNumber = ? and %1 = ? "
                       "order by AdmitDate desc, AdmitTime desc")
            .arg(ifNull(c.backend(), QStringLiteral("HospitalID"), QStringLiteral("0"))),
        {ctx.keys.ChartNumber, ctx.keys.HospitalID});
}

LatestAbstract latestVisitAbstract(MessageContext& ctx)
{
    Connection& c = sharedConnection(ctx);
    const Backend b = c.backend();
    // Only visits with AppType other than 0 count, and UniversalID breaks ties of the same admit
    // date and time.
    const QVariant id = sqlScalar(
        c,
        selectFirst(b, QStringLiteral("AbstractID from ab_main where ChartNumber = ? and %1 = ? "
                                      "and AppType <> 0 "
                                      "order by AdmitDate desc, AdmitTime desc, UniversalID desc")
                           .arg(ifNull(b, QStringLiteral("HospitalID"), QStringLiteral("0")))),
        {ctx.keys.ChartNumber, ctx.keys.HospitalID});
    // A latest visit whose AbstractID is null or blank gives not found, even when an older visit
    // has an abstract.
    if (id.isNull() || id.toString().trimmed().isEmpty())
        return {};
    // A second query reads the abstract itself by its identifier.
    return readAbstract(c, QStringLiteral("AbstractID = ?"), {id.toInt()});
}

void dischargeOnAdmitDate(MessageContext& ctx, qint32 abstractId)
{
    // Done in SQL, so the abstract's own AdmitDate is copied, not the message's.
    sqlExecute(sharedConnection(ctx),
               QStringLiteral("update AB_abstract set DischargeDate = AdmitDate "
                              "where AbstractID = ?"),
               {abstractId});
}

} // namespace ovhl7
