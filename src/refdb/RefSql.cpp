/*
 * Wraps QSqlQuery for the reference procedures. run() prepares the statement, binds the values by
 * position and executes it. select() and scalar() read its result, and runDdl() executes text
 * unprepared. Every failure goes through fail(), which throws OvError carrying the database's own
 * text (Qt's text when the database gives none) and the statement, simplified and cut to 120
 * characters.
 */
#include "refdb/RefSql.h"

#include "common/Connection.h"
#include "common/OvError.h"

#include <QSqlError>
#include <QSqlRecord>

namespace ovhl7::RefSql {

namespace {
[[noreturn]] void fail(const QSqlQuery& q, const QString& sql)
{
    const QSqlError e = q.lastError();
    QString text = e.databaseText().isEmpty() ? e.text() : e.databaseText();
    throw OvError(DatabaseErrorNumber, text.trimmed(), sql.simplified().left(120));
}
} // namespace

QSqlQuery run(Connection& connection, const QString& sql, const QVariantList& values)
{
    QSqlQuery q(connection.database());
    // Forward-only, because rows are read once, in order.
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        fail(q, sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        fail(q, sql);
    return q;
}

ResultSet select(Connection& connection, const QString& sql, const QVariantList& values,
                 const QStringList& columns)
{
    QSqlQuery q = run(connection, sql, values);
    ResultSet rs;
    const QSqlRecord rec = q.record();
    if (columns.isEmpty()) {
        for (int i = 0; i < rec.count(); ++i)
            rs.columns << rec.fieldName(i);
    } else {
        rs.columns = columns;
    }
    // The width comes from the driver's record, so every row holds all returned columns, even when
    // fewer names are given.
    const int n = rec.count();
    while (q.next()) {
        QVector<QVariant> row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row << q.value(i);
        rs.rows << row;
    }
    return rs;
}

QVariant scalar(Connection& connection, const QString& sql, const QVariantList& values)
{
    QSqlQuery q = run(connection, sql, values);
    // With no row, the result is an invalid QVariant, which reads as null.
    return q.next() ? q.value(0) : QVariant();
}

void runDdl(Connection& connection, const QString& sql)
{
    QSqlQuery q(connection.database());
    if (!q.exec(sql))
        fail(q, sql);
}

} // namespace ovhl7::RefSql
