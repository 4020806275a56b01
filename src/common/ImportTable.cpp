#include "common/ImportTable.h"

#include "db/Connection.h"
#include "db/DatabaseError.h"
#include "db/Transaction.h"

#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <sqlite3.h>

namespace ovhl7 {

namespace {

const QString InsertSql = QStringLiteral(
    "insert into hl7_tempimport (segmentid, Sequence, Sub_Sequence, Tri_Sequence, Occurrence, "
    "Data) values (?, ?, ?, ?, ?, ?)");

// PostgreSQL takes a whole message in one statement: each column arrives as
// one bound array, unnested back into rows in their order.
const QString InsertArraysSql = QStringLiteral(
    "insert into hl7_tempimport (segmentid, Sequence, Sub_Sequence, Tri_Sequence, Occurrence, "
    "Data) select * from unnest(?::varchar[], ?::integer[], ?::integer[], ?::integer[], "
    "?::integer[], ?::varchar[])");

using Refusal = std::pair<const ImportRow*, OvError>;

OvError tooLong()
{
    return OvError(ErrorNumbers::DataTruncated,
                   QStringLiteral("String or binary data would be truncated."));
}

QString dataOf(const ImportRow& row)
{
    return row.Data.isNull() ? QString(QLatin1String("")) : row.Data;
}

bool insertRow(QSqlQuery& q, const ImportRow& row)
{
    q.bindValue(0, row.segmentid);
    q.bindValue(1, int(row.Sequence));
    q.bindValue(2, int(row.Sub_Sequence));
    q.bindValue(3, int(row.Tri_Sequence));
    q.bindValue(4, int(row.Occurrence));
    q.bindValue(5, dataOf(row));
    return q.exec();
}

// PostgreSQL array literals: {"text","te\"xt",NULL} and {1,2,3}.
QString textArray(const QVector<const ImportRow*>& rows, QString (*value)(const ImportRow&))
{
    QString out(QLatin1Char('{'));
    for (int i = 0; i < rows.size(); ++i) {
        if (i)
            out += QLatin1Char(',');
        const QString v = value(*rows[i]);
        if (v.isNull()) {
            out += QLatin1String("NULL");
            continue;
        }
        out += QLatin1Char('"');
        for (QChar c : v) {
            if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
                out += QLatin1Char('\\');
            out += c;
        }
        out += QLatin1Char('"');
    }
    return out + QLatin1Char('}');
}

QString intArray(const QVector<const ImportRow*>& rows, qint16 ImportRow::*member)
{
    QString out(QLatin1Char('{'));
    for (int i = 0; i < rows.size(); ++i) {
        if (i)
            out += QLatin1Char(',');
        out += QString::number(rows[i]->*member);
    }
    return out + QLatin1Char('}');
}

void exec(Connection& c, const QString& sql)
{
    QSqlQuery q(c.database());
    if (!q.exec(sql))
        throw databaseError(c, q.lastError());
}

// A failure of the connection or the time-out ends the whole write; any
// other refusal belongs to the row.
void rethrowIfNotTheRow(const OvError& e)
{
    if (e.number() == ErrorNumbers::CommandTimeout || e.number() == ErrorNumbers::ProviderFailure)
        throw e;
}

void writeRowByRow(Connection& connection, const QVector<const ImportRow*>& rows,
                   bool savepointEach, QVector<Refusal>& refused)
{
    auto statement = connection.statement(InsertSql);
    QSqlQuery& q = *statement;
    for (const ImportRow* row : rows) {
        if (savepointEach)
            exec(connection, QStringLiteral("savepoint import_row"));
        if (insertRow(q, *row)) {
            if (savepointEach)
                exec(connection, QStringLiteral("release savepoint import_row"));
            continue;
        }
        const OvError e = databaseError(connection, q.lastError());
        rethrowIfNotTheRow(e);
        if (savepointEach)
            exec(connection, QStringLiteral("rollback to savepoint import_row"));
        refused.append({row, e});
    }
    q.finish();
}

// SQLite through its own handle: Qt's binding names a placeholder and
// converts to UTF-16 for every value, which costs more than the insert.
// Each failed step undoes only itself, as through the driver.
// The text stays in utf8 until the row has been stepped.
void bindText(sqlite3_stmt* st, int index, const QString& value, QByteArray& utf8)
{
    if (value.isNull()) {
        sqlite3_bind_null(st, index);
        return;
    }
    utf8 = value.toUtf8();
    sqlite3_bind_text(st, index, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
}

void writeRowByRowSqlite(Connection& connection, sqlite3_stmt* st,
                         const QVector<const ImportRow*>& rows, QVector<Refusal>& refused)
{
    QByteArray segment;
    QByteArray data;
    for (const ImportRow* row : rows) {
        bindText(st, 1, row->segmentid, segment);
        sqlite3_bind_int(st, 2, row->Sequence);
        sqlite3_bind_int(st, 3, row->Sub_Sequence);
        sqlite3_bind_int(st, 4, row->Tri_Sequence);
        sqlite3_bind_int(st, 5, row->Occurrence);
        bindText(st, 6, dataOf(*row), data);
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_DONE) {
            sqlite3_reset(st);
            continue;
        }
        const OvError e = sqliteError(connection, rc);
        sqlite3_reset(st);
        rethrowIfNotTheRow(e);
        refused.append({row, e});
    }
    sqlite3_clear_bindings(st);
}

// All rows in one statement; false when the database refused it.
bool writeAtOnce(Connection& connection, const QVector<const ImportRow*>& rows)
{
    auto statement = connection.statement(InsertArraysSql);
    QSqlQuery& q = *statement;
    q.bindValue(0, textArray(rows, [](const ImportRow& r) { return r.segmentid; }));
    q.bindValue(1, intArray(rows, &ImportRow::Sequence));
    q.bindValue(2, intArray(rows, &ImportRow::Sub_Sequence));
    q.bindValue(3, intArray(rows, &ImportRow::Tri_Sequence));
    q.bindValue(4, intArray(rows, &ImportRow::Occurrence));
    q.bindValue(5, textArray(rows, &dataOf));
    const bool ok = q.exec();
    if (!ok)
        rethrowIfNotTheRow(databaseError(connection, q.lastError()));
    q.finish();
    return ok;
}

} // namespace

void writeImportRows(Connection& connection, const QVector<ImportRow>& rows,
                     const std::function<void(const ImportRow&, const OvError&)>& onRowError)
{
    if (!connection.isOpen())
        throw OvError(ErrorNumbers::ConnectionUnusable,
                      QStringLiteral("The connection cannot be used to perform this operation. "
                                     "It is either closed or invalid in this context."));

    // Refusals are collected and reported, in row order, once the rows are in.
    QVector<Refusal> refused;
    QVector<const ImportRow*> accepted;
    accepted.reserve(rows.size());
    for (const ImportRow& row : rows) {
        if (row.Data.size() > ImportDataMaxLength)
            refused.append({&row, tooLong()});
        else
            accepted.append(&row);
    }

    Connection::Deadline deadline(connection);
    Transaction work(connection);
    if (connection.backend() == Backend::PostgreSQL) {
        connection.beginDeferred();
        // PostgreSQL aborts the whole transaction on any refusal: the rows go
        // in at once under a savepoint and, should that be refused, again one
        // by one, each under its own, so that only the bad rows are lost.
        exec(connection, QStringLiteral("savepoint import_rows"));
        if (!accepted.isEmpty() && !writeAtOnce(connection, accepted)) {
            exec(connection, QStringLiteral("rollback to savepoint import_rows"));
            writeRowByRow(connection, accepted, true, refused);
        }
        exec(connection, QStringLiteral("release savepoint import_rows"));
    } else {
        // SQLite undoes only the refused statement.
        if (sqlite3_stmt* st = connection.sqliteStatement(InsertSql))
            writeRowByRowSqlite(connection, st, accepted, refused);
        else
            writeRowByRow(connection, accepted, false, refused);
    }

    if (onRowError) {
        std::stable_sort(refused.begin(), refused.end(),
                         [](const Refusal& a, const Refusal& b) { return a.first < b.first; });
        for (const auto& [row, error] : refused)
            onRowError(*row, error);
    }
    work.commit();
}

} // namespace ovhl7
