#include "refdb/ImportedMessage.h"

#include "common/Sql.h"

#include <algorithm>

namespace ovhl7 {

ImportedMessage::ImportedMessage(QVector<ImportRow> rows) : rows_(std::move(rows)) {}

ImportedMessage ImportedMessage::load(Connection& connection)
{
    const ResultSet rs = sqlSelect(
        connection, QStringLiteral("select Occurrence, segmentid, Sequence, Data, Sub_Sequence, "
                                   "Tri_Sequence from hl7_tempimport order by ImportID"));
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
