/*
 * Holds the rows of the import table in read order and answers questions by segment, field,
 * component and occurrence. The constructor groups row indexes by segment id under case-folded
 * keys, so each query scans only that segment's rows. load goes through the per-connection cache
 * keyed on hl7_tempimport. read takes rows from knownImportRows when it returns some, and
 * otherwise selects them ordered by ImportID.
 */
#include "refdb/ImportedMessage.h"

#include "common/ImportTable.h"
#include "db/AsciiCase.h"
#include "db/Cached.h"
#include "db/Sql.h"

#include <algorithm>

namespace ovhl7 {

// Adjacent rows of one segment form a run; a segment that recurs after another still joins its
// earlier list, because the id is looked up again whenever it changes. reserve counts the run
// ahead: the rows PID, PID, PV1 reserve 2 and then 1.
ImportedMessage::ImportedMessage(QVector<ImportRow> rows) : rows_(std::move(rows))
{
    // The rows of a segment come together: its id is looked up once for the
    // run, not for every value.
    QVector<int>* run = nullptr;
    // runId points into rows_, which is not resized inside the loop, so it stays valid while it is
    // compared.
    const QString* runId = nullptr;
    for (int i = 0; i < rows_.size(); ++i) {
        const QString& id = rows_[i].segmentid;
        if (!run || id != *runId) {
            run = &bySegment_[FoldedName{id}];
            runId = &id;
            int end = i + 1;
            while (end < rows_.size() && rows_[end].segmentid == id)
                ++end;
            run->reserve(run->size() + (end - i));
        }
        run->append(i);
    }
}

const QVector<int>* ImportedMessage::rowsOf(const QString& segment) const
{
    const auto it = bySegment_.constFind(FoldedName{segment});
    return it == bySegment_.cend() ? nullptr : &*it;
}

namespace {
const QString SelectRows = QStringLiteral("select Occurrence, segmentid, Sequence, Data, "
                                          "Sub_Sequence, Tri_Sequence from hl7_tempimport "
                                          "order by ImportID");
} // namespace

// The rows are read by several procedures of every message: they are kept
// by the connection while the table is unchanged, streamed into ImportRow
// values without a result set between, and rows of one segment share its id
// (the same text, one copy).
ImportedMessage ImportedMessage::load(Connection& connection)
{
    return cached<ImportedMessage>(connection, QByteArrayLiteral("ImportedMessage"),
                                   {QByteArrayLiteral("hl7_tempimport")},
                                   [&] { return read(connection); });
}

ImportedMessage ImportedMessage::read(Connection& connection)
{
    if (std::optional<QVector<ImportRow>> known = knownImportRows(connection))
        return ImportedMessage(std::move(*known));
    QVector<ImportRow> rows;
    rows.reserve(128);
    sqlSelectEach(connection, SelectRows, {}, [&](const RowReader& r) {
        ImportRow row;
        row.Occurrence = qint16(r.integer(0));
        row.segmentid = r.text(1, rows.isEmpty() ? QString() : rows.last().segmentid);
        row.Sequence = qint16(r.integer(2));
        row.Data = r.text(3);
        row.Sub_Sequence = qint16(r.integer(4));
        row.Tri_Sequence = qint16(r.integer(5));
        rows << row;
    });
    return ImportedMessage(std::move(rows));
}

// Occurrences are taken from the field's rows in every component, without duplicates, and sorted.
// For example, rows with occurrences 2, 1 and 2 give {1, 2}. An unknown segment gives an empty
// list.
QVector<int> ImportedMessage::occurrences(const QString& segment, int sequence) const
{
    QVector<int> out;
    const QVector<int>* rows = rowsOf(segment);
    if (!rows)
        return out;
    for (int i : *rows) {
        const ImportRow& r = rows_[i];
        if (r.Sequence == sequence && !out.contains(r.Occurrence))
            out << r.Occurrence;
    }
    std::sort(out.begin(), out.end());
    return out;
}

QString ImportedMessage::value(const QString& segment, int sequence, int component,
                               int occurrence) const
{
    // Occurrence 0 stands for the lowest occurrence the field has. A field with no rows gives an
    // empty string.
    if (occurrence == 0) {
        const QVector<int> occ = occurrences(segment, sequence);
        if (occ.isEmpty())
            return {};
        occurrence = occ.first();
    }
    const QVector<int>* rows = rowsOf(segment);
    if (!rows)
        return {};
    const ImportRow* best = nullptr;
    for (int i : *rows) {
        const ImportRow& r = rows_[i];
        // component is compared with Sub_Sequence. A row with Tri_Sequence 0 holds the whole
        // component and is returned at once; otherwise the lowest sub-component found wins, so
        // rows with tri 2 and 1 give the data of tri 1.
        if (r.Occurrence != occurrence || r.Sequence != sequence || r.Sub_Sequence != component)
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
    return rowsOf(segment) != nullptr;
}

} // namespace ovhl7
