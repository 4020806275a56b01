#include "common/ImportTable.h"

#include "db/Connection.h"
#include "db/Sql.h"
#include "db/SqlEngine.h"
#include "db/TableCache.h"
#include "db/Transaction.h"

#include <algorithm>
#include <array>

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

// SQLite takes up to 64 rows a statement: one statement's set-up instead of
// one per row. Statements of 64, 32, ... 1 rows, so that few texts are
// prepared and kept.
constexpr int LargestRowsStatement = 6; // 2^6 rows

QString insertRowsSql(int power)
{
    QString sql = QStringLiteral("insert into hl7_tempimport (segmentid, Sequence, Sub_Sequence, "
                                 "Tri_Sequence, Occurrence, Data) values ");
    for (int i = 0; i < (1 << power); ++i)
        sql += i ? QStringLiteral(",(?,?,?,?,?,?)") : QStringLiteral("(?,?,?,?,?,?)");
    return sql;
}

const QString& insertRowsStatement(int power)
{
    static const std::array<QString, LargestRowsStatement + 1> texts = [] {
        std::array<QString, LargestRowsStatement + 1> out;
        for (int p = 0; p <= LargestRowsStatement; ++p)
            out[p] = insertRowsSql(p);
        return out;
    }();
    return texts[power];
}

using Refusal = std::pair<const ImportRow*, OvError>;

const QByteArray KnownRowsKey = QByteArrayLiteral("KnownImportRows");
const QByteArray ImportTable = QByteArrayLiteral("hl7_tempimport");

std::optional<quint64> importTableStamp(Connection& connection)
{
    return connection.engine().changeStamp({ImportTable});
}

void keepKnownRows(Connection& connection, QVector<ImportRow> rows)
{
    if (const std::optional<quint64> stamp = importTableStamp(connection))
        connection.cache().put(KnownRowsKey, *stamp, std::move(rows));
}

QString dataOf(const ImportRow& row)
{
    return row.Data.isNull() ? QString(QLatin1String("")) : row.Data;
}

QVariantList valuesOf(const ImportRow& row)
{
    return {row.segmentid,         int(row.Sequence),   int(row.Sub_Sequence),
            int(row.Tri_Sequence), int(row.Occurrence), dataOf(row)};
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

// A failure of the connection or the time-out ends the whole write; any
// other refusal belongs to the row.
bool isTheRows(const OvError& e)
{
    return e.number() != ErrorNumbers::CommandTimeout &&
           e.number() != ErrorNumbers::ProviderFailure;
}

// PostgreSQL aborts the whole transaction on any refusal: the rows go in at
// once under a savepoint and, should that be refused, again one by one, each
// under its own, so that only the bad rows are lost.
void writePostgres(Connection& connection, const QVector<const ImportRow*>& rows,
                   QVector<Refusal>& refused)
{
    sqlExecute(connection, QStringLiteral("savepoint import_rows"));
    bool atOnce = rows.isEmpty();
    if (!atOnce) {
        try {
            sqlExecute(connection, InsertArraysSql,
                       {textArray(rows, [](const ImportRow& r) { return r.segmentid; }),
                        intArray(rows, &ImportRow::Sequence),
                        intArray(rows, &ImportRow::Sub_Sequence),
                        intArray(rows, &ImportRow::Tri_Sequence),
                        intArray(rows, &ImportRow::Occurrence), textArray(rows, &dataOf)});
            atOnce = true;
        } catch (const OvError& e) {
            if (!isTheRows(e))
                throw;
        }
    }
    if (!atOnce) {
        sqlExecute(connection, QStringLiteral("rollback to savepoint import_rows"));
        const qsizetype refusedBefore = refused.size();
        for (const ImportRow* row : rows) {
            sqlExecute(connection, QStringLiteral("savepoint import_row"));
            try {
                sqlExecute(connection, InsertSql, valuesOf(*row));
                sqlExecute(connection, QStringLiteral("release savepoint import_row"));
            } catch (const OvError& e) {
                if (!isTheRows(e))
                    throw;
                sqlExecute(connection, QStringLiteral("rollback to savepoint import_row"));
                refused.append({row, e});
            }
        }
        // Not one row taken: the table itself cannot be written (it is
        // missing, or the statement is refused whatever its values).
        if (refused.size() - refusedBefore == rows.size())
            throw refused[refusedBefore].second;
    }
    // The savepoint is not released: it ends with the transaction, and a
    // release would cost the message one more round trip.
}

void bindRow(RowBinder& b, int offset, const ImportRow& row)
{
    b.text(offset, row.segmentid);
    b.integer(offset + 1, row.Sequence);
    b.integer(offset + 2, row.Sub_Sequence);
    b.integer(offset + 3, row.Tri_Sequence);
    b.integer(offset + 4, row.Occurrence);
    b.text(offset + 5, dataOf(row));
}

// A statement with a refused row writes none of its rows (SQLite undoes the
// statement): those rows go in again one by one, so that only the bad ones
// are lost.
void writeSqlite(Connection& connection, const QVector<const ImportRow*>& rows,
                 QVector<Refusal>& refused)
{
    for (qsizetype from = 0; from < rows.size();) {
        int power = LargestRowsStatement;
        while ((qsizetype(1) << power) > rows.size() - from)
            --power;
        const qsizetype n = qsizetype(1) << power;
        bool whole = true;
        sqlExecuteEach(
            connection, insertRowsStatement(power), 1,
            [&](qsizetype, RowBinder& b) {
                for (qsizetype k = 0; k < n; ++k)
                    bindRow(b, int(k * 6), *rows[from + k]);
            },
            [&](qsizetype, const OvError&) { whole = false; });
        if (!whole) {
            sqlExecuteEach(
                connection, InsertSql, n,
                [&](qsizetype i, RowBinder& b) { bindRow(b, 0, *rows[from + i]); },
                [&](qsizetype i, const OvError& e) {
                    refused.append({rows[from + i], e});
                });
        }
        from += n;
    }
}

} // namespace

void writeImportRows(Connection& connection, const QVector<ImportRow>& rows,
                     const std::function<void(const ImportRow&, const OvError&)>& onRowError)
{
    if (!connection.isOpen())
        throw Errors::connectionClosed();

    // Refusals are collected and reported, in row order, once the rows are in.
    QVector<Refusal> refused;
    QVector<const ImportRow*> accepted;
    accepted.reserve(rows.size());
    // A value of any length goes in whole; a site's own table may still
    // refuse one longer than its column, as a refusal of that row.
    for (const ImportRow& row : rows)
        accepted.append(&row);

    // Taken before the write moves the table's stamp.
    std::optional<QVector<ImportRow>> known = knownImportRows(connection);

    Connection::Deadline deadline(connection);
    Transaction work(connection);
    if (connection.backend() == Backend::PostgreSQL) {
        writePostgres(connection, accepted, refused);
    } else {
        writeSqlite(connection, accepted, refused);
    }
    if (onRowError) {
        std::stable_sort(refused.begin(), refused.end(),
                         [](const Refusal& a, const Refusal& b) { return a.first < b.first; });
        for (const auto& [row, error] : refused)
            onRowError(*row, error);
    }
    work.commit();

    // The rows as the table now holds them, so that the procedures that
    // read the message next need not read it back.
    if (known && refused.isEmpty()) {
        known->reserve(known->size() + rows.size());
        for (const ImportRow& row : rows) {
            ImportRow stored = row;
            stored.Data = dataOf(row);
            known->append(std::move(stored));
        }
        keepKnownRows(connection, std::move(*known));
    }
}

std::optional<QVector<ImportRow>> knownImportRows(Connection& connection)
{
    const std::optional<quint64> stamp = importTableStamp(connection);
    if (!stamp)
        return std::nullopt;
    if (const std::any* kept = connection.cache().find(KnownRowsKey, *stamp))
        return std::any_cast<const QVector<ImportRow>&>(*kept);
    return std::nullopt;
}

void noteImportRowsCleared(Connection& connection)
{
    keepKnownRows(connection, {});
}

} // namespace ovhl7
