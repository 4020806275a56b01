/*
 * Turns each report query into SQL with positional parameters and runs it for one abstract,
 * collecting the results by query name. runReportQueries calls bindAbstractId per query and binds
 * the identifier once for each marker it replaced.
 */
#include "report/ReportData.h"

#include "db/OvError.h"
#include "db/Sql.h"

#include <QRegularExpression>

namespace ovhl7 {

BoundQuery bindAbstractId(const QString& sql)
{
    // The word boundary leaves "@AbstractIDs" alone; "where a = @AbstractID or b = @abstractid"
    // becomes two "?" and parameterCount 2.
    static const QRegularExpression marker(QStringLiteral("@AbstractID\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    BoundQuery bound{sql, 0};
    bound.parameterCount = static_cast<int>(bound.sql.count(marker));
    bound.sql.replace(marker, QStringLiteral("?"));
    return bound;
}

ReportData runReportQueries(Connection& connection, const ReportTemplate& report, qint32 abstractId)
{
    ReportData data;
    for (const ReportQuery& query : report.queries) {
        const BoundQuery bound = bindAbstractId(query.sql.trimmed());
        QVariantList values;
        for (int i = 0; i < bound.parameterCount; ++i)
            values.append(abstractId);
        try {
            data.insert(query.name, sqlSelect(connection, bound.sql, values));
        } catch (const OvError& e) {
            throw OvError(e.number(),
                          QStringLiteral("Report query %1: %2").arg(query.name, e.description()),
                          e.source());
        }
    }
    return data;
}

} // namespace ovhl7
