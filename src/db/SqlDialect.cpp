/*
 * Builds backend-specific SQL fragments by joining strings, branching only on whether the backend
 * is SQL Server. Arguments are pasted in as given, with no quoting or escaping.
 */
#include "db/SqlDialect.h"

namespace ovhl7 {

QString selectFirst(Backend backend, const QString& body)
{
    if (backend == Backend::SqlServer)
        return QStringLiteral("select top 1 ") + body;
    // For example, the body "id from t order by id" becomes "select id from t order by id limit
    // 1".
    return QStringLiteral("select ") + body + QStringLiteral(" limit 1");
}

QString ifNull(Backend backend, const QString& expression, const QString& fallback)
{
    const QString function =
        backend == Backend::SqlServer ? QStringLiteral("isnull") : QStringLiteral("coalesce");
    return function + QLatin1Char('(') + expression + QStringLiteral(", ") + fallback +
           QLatin1Char(')');
}

QString concat(Backend backend, const QString& left, const QString& right)
{
    const QString op =
        backend == Backend::SqlServer ? QStringLiteral(" + ") : QStringLiteral(" || ");
    return QLatin1Char('(') + left + op + right + QLatin1Char(')');
}

QString databaseFunction(Backend backend, const QString& name)
{
    return backend == Backend::SqlServer ? QStringLiteral("dbo.") + name : name;
}

} // namespace ovhl7
