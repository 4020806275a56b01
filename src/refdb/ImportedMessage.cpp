#include "refdb/ImportedMessage.h"

#include "db/Connection.h"
#include "db/DatabaseError.h"
#include "db/Sql.h"

#include <algorithm>
#include <sqlite3.h>

namespace ovhl7 {

ImportedMessage::ImportedMessage(QVector<ImportRow> rows) : rows_(std::move(rows)) {}

namespace {

const QString SelectRows = QStringLiteral("select Occurrence, segmentid, Sequence, Data, "
                                          "Sub_Sequence, Tri_Sequence from hl7_tempimport "
                                          "order by ImportID");

QString textColumn(sqlite3_stmt* st, int column)
{
    if (sqlite3_column_type(st, column) == SQLITE_NULL)
        return QString();
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(st, column));
}

// SQLite through its own handle: the rows are read by several procedures of
// every message, and the driver's per-value conversions cost more than the
// query itself.
// Rows of one segment share its id (the same text, one copy).
QString segmentColumn(sqlite3_stmt* st, int column, const QString& previous)
{
    if (sqlite3_column_type(st, column) == SQLITE_NULL)
        return QString();
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
    const QByteArrayView bytes(text, sqlite3_column_bytes(st, column));
    if (!previous.isNull() && previous.size() == bytes.size() &&
        QLatin1String(bytes.data(), bytes.size()) == previous &&
        std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; }))
        return previous;
    return QString::fromUtf8(bytes);
}

QVector<ImportRow> loadSqlite(Connection& connection, sqlite3_stmt* st)
{
    Connection::Deadline deadline(connection);
    QVector<ImportRow> rows;
    rows.reserve(128);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        ImportRow row;
        row.Occurrence = qint16(sqlite3_column_int(st, 0));
        row.segmentid = segmentColumn(st, 1, rows.isEmpty() ? QString() : rows.last().segmentid);
        row.Sequence = qint16(sqlite3_column_int(st, 2));
        row.Data = textColumn(st, 3);
        row.Sub_Sequence = qint16(sqlite3_column_int(st, 4));
        row.Tri_Sequence = qint16(sqlite3_column_int(st, 5));
        rows << row;
    }
    if (rc != SQLITE_DONE) {
        const OvError error = sqliteError(connection, rc);
        sqlite3_reset(st);
        throw error;
    }
    sqlite3_reset(st);
    return rows;
}

} // namespace

ImportedMessage ImportedMessage::load(Connection& connection)
{
    if (connection.backend() == Backend::SQLite && connection.isOpen()) {
        if (sqlite3_stmt* st = connection.sqliteStatement(SelectRows))
            return ImportedMessage(loadSqlite(connection, st));
    }
    const ResultSet rs = sqlSelect(connection, SelectRows);
    QVector<ImportRow> rows;
    rows.reserve(rs.rows.size());
    for (const auto& r : rs.rows) {
        ImportRow row;
        row.Occurrence = qint16(r[0].toInt());
        row.segmentid = r[1].toString();
        row.Sequence = qint16(r[2].toInt());
        row.Data = r[3].toString();
        row.Sub_Sequence = qint16(r[4].toInt());
        row.Tri_Sequence = qint16(r[5].toInt());
        rows << row;
    }
    return ImportedMessage(std::move(rows));
}

QVector<int> ImportedMessage::occurrences(const QString& segment, int sequence) const
{
    QVector<int> out;
    for (const ImportRow& r : rows_) {
        if (r.Sequence == sequence && r.segmentid.compare(segment, Qt::CaseInsensitive) == 0 &&
            !out.contains(r.Occurrence))
            out << r.Occurrence;
    }
    std::sort(out.begin(), out.end());
    return out;
}

QString ImportedMessage::value(const QString& segment, int sequence, int component,
                               int occurrence) const
{
    if (occurrence == 0) {
        const QVector<int> occ = occurrences(segment, sequence);
        if (occ.isEmpty())
            return {};
        occurrence = occ.first();
    }
    const ImportRow* best = nullptr;
    for (const ImportRow& r : rows_) {
        if (r.Occurrence != occurrence || r.Sequence != sequence || r.Sub_Sequence != component ||
            r.segmentid.compare(segment, Qt::CaseInsensitive) != 0)
            continue;
        if (r.Tri_Sequence == 0)
            return r.Data;
        if (!best || r.Tri_Sequence < best->Tri_Sequence)
            best = &r;
    }
    return best ? best->Data : QString();
}

bool ImportedMessage::hasSegment(const QString& segment) const
{
    return std::any_of(rows_.begin(), rows_.end(), [&](const ImportRow& r) {
        return r.segmentid.compare(segment, Qt::CaseInsensitive) == 0;
    });
}

} // namespace ovhl7
