#include "db/Sql.h"

#include "db/Connection.h"
#include "db/DatabaseError.h"
#include "db/SqliteSql.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace ovhl7 {

namespace {

// A statement that cannot change anything: a plain select, not one that
// locks rows.
bool onlyReads(const QString& sql)
{
    const QString text = sql.trimmed();
    if (!text.startsWith(QLatin1String("select"), Qt::CaseInsensitive))
        return false;
    return !text.contains(QLatin1String("for update"), Qt::CaseInsensitive) &&
           !text.contains(QLatin1String("for share"), Qt::CaseInsensitive) &&
           !text.contains(QLatin1String("nextval"), Qt::CaseInsensitive);
}

std::shared_ptr<QSqlQuery> run(Connection& connection, const QString& sql,
                               const QVariantList& values)
{
    if (!connection.isOpen())
        throw OvError(ErrorNumbers::ConnectionUnusable,
                      QStringLiteral("The connection cannot be used to perform this operation. "
                                     "It is either closed or invalid in this context."));
    if (connection.backend() == Backend::PostgreSQL && !onlyReads(sql))
        connection.beginDeferred();
    // PostgreSQL prepares only queries and data changes (not e.g. create
    // table); a text without values goes to it as it is, in one round trip.
    if (values.isEmpty() && connection.backend() == Backend::PostgreSQL) {
        auto q = std::make_shared<QSqlQuery>(connection.database());
        q->setForwardOnly(true);
        if (!q->exec(sql))
            throw databaseError(connection, q->lastError());
        return q;
    }
    auto q = connection.statement(sql);
    for (int i = 0; i < values.size(); ++i)
        q->bindValue(i, values[i]);
    if (!q->exec()) {
        const OvError error = databaseError(connection, q->lastError());
        q->finish();
        // A statement that failed may be unusable (e.g. its table was
        // replaced); prepare it afresh next time.
        connection.forgetStatement(sql);
        throw error;
    }
    return q;
}

} // namespace

ResultSet sqlSelect(Connection& connection, const QString& sql, const QVariantList& values)
{
    Connection::Deadline deadline(connection);
    if (auto rows = sqliteSelect(connection, sql, values))
        return std::move(*rows);
    auto q = run(connection, sql, values);
    ResultSet result;
    const QSqlRecord record = q->record();
    const int n = record.count();
    result.columns.reserve(n);
    for (int i = 0; i < n; ++i)
        result.columns << record.fieldName(i);
    while (q->next()) {
        QVector<QVariant> row(n);
        for (int i = 0; i < n; ++i)
            row[i] = q->value(i);
        result.rows.append(std::move(row));
    }
    if (q->lastError().isValid()) {
        const OvError error = databaseError(connection, q->lastError());
        q->finish();
        throw error;
    }
    q->finish();
    return result;
}

int sqlExecute(Connection& connection, const QString& sql, const QVariantList& values)
{
    Connection::Deadline deadline(connection);
    if (auto changed = sqliteExecute(connection, sql, values))
        return *changed;
    auto q = run(connection, sql, values);
    const int changed = q->numRowsAffected();
    q->finish();
    return changed;
}

QVariant sqlScalar(Connection& connection, const QString& sql, const QVariantList& values)
{
    Connection::Deadline deadline(connection);
    if (auto value = sqliteScalar(connection, sql, values))
        return std::move(*value);
    auto q = run(connection, sql, values);
    QVariant value;
    if (q->next())
        value = q->value(0);
    else if (q->lastError().isValid()) {
        const OvError error = databaseError(connection, q->lastError());
        q->finish();
        throw error;
    }
    q->finish();
    return value;
}

} // namespace ovhl7
