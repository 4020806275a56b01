#include "common/ImportTable.h"

#include "common/Connection.h"
#include "common/DatabaseError.h"
#include "common/Transaction.h"

#include <QSqlError>
#include <QSqlQuery>

namespace ovhl7 {

namespace {

const QString InsertSql = QStringLiteral(
    "insert into hl7_tempimport (segmentid, Sequence, Sub_Sequence, Tri_Sequence, Occurrence, "
    "Data) values (?, ?, ?, ?, ?, ?)");

OvError tooLong()
{
    return OvError(ErrorNumbers::DataTruncated,
                   QStringLiteral("String or binary data would be truncated."));
}

bool insertRow(QSqlQuery& q, const ImportRow& row)
{
    q.bindValue(0, row.segmentid);
    q.bindValue(1, int(row.Sequence));
    q.bindValue(2, int(row.Sub_Sequence));
    q.bindValue(3, int(row.Tri_Sequence));
    q.bindValue(4, int(row.Occurrence));
    q.bindValue(5, row.Data.isNull() ? QString(QLatin1String("")) : row.Data);
    return q.exec();
}

void exec(Connection& c, const QString& sql)
{
    QSqlQuery q(c.database());
    if (!q.exec(sql))
        throw databaseError(c, q.lastError());
}

} // namespace

void writeImportRows(Connection& connection, const QVector<ImportRow>& rows,
                     const std::function<void(const ImportRow&, const OvError&)>& onRowError)
{
    if (!connection.isOpen())
        throw OvError(ErrorNumbers::ConnectionUnusable,
                      QStringLiteral("The connection cannot be used to perform this operation. "
                                     "It is either closed or invalid in this context."));
    // Refusals are collected and reported once the rows are in, so that a
    // second pass (below) does not report a row twice.
    QVector<std::pair<const ImportRow*, OvError>> refused;

    Connection::Deadline deadline(connection);
    Transaction work(connection);
    auto statement = connection.statement(InsertSql);
    QSqlQuery& q = *statement;

    // SQLite undoes only the refused statement. PostgreSQL aborts the whole
    // transaction on any refusal, so there the rows go in under a savepoint
    // and, should one be refused, again one by one, each under its own.
    const bool abortsOnError = connection.backend() == Backend::PostgreSQL;
    if (abortsOnError)
        exec(connection, QStringLiteral("savepoint import_rows"));

    bool retryOneByOne = false;
    for (const ImportRow& row : rows) {
        if (row.Data.size() > ImportDataMaxLength) {
            refused.append({&row, tooLong()});
            continue;
        }
        if (insertRow(q, row))
            continue;
        const OvError e = databaseError(connection, q.lastError());
        if (e.number() == ErrorNumbers::CommandTimeout ||
            e.number() == ErrorNumbers::ProviderFailure)
            throw e;
        if (abortsOnError) {
            retryOneByOne = true;
            break;
        }
        refused.append({&row, e});
    }
    q.finish();

    if (retryOneByOne) {
        refused.clear();
        exec(connection, QStringLiteral("rollback to savepoint import_rows"));
        for (const ImportRow& row : rows) {
            if (row.Data.size() > ImportDataMaxLength) {
                refused.append({&row, tooLong()});
                continue;
            }
            exec(connection, QStringLiteral("savepoint import_row"));
            if (insertRow(q, row)) {
                exec(connection, QStringLiteral("release savepoint import_row"));
                continue;
            }
            const OvError e = databaseError(connection, q.lastError());
            exec(connection, QStringLiteral("rollback to savepoint import_row"));
            refused.append({&row, e});
        }
        q.finish();
    }
    if (abortsOnError)
        exec(connection, QStringLiteral("release savepoint import_rows"));
    if (onRowError)
        for (const auto& [row, error] : refused)
            onRowError(*row, error);
    work.commit();
}

} // namespace ovhl7
