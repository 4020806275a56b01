/*
 * Builds the current message's view through the field mapping. HL7_FieldMapping is read into a
 * hash keyed by upper-cased position and cached on the connection. read walks the import rows,
 * emits one MappedRow for each mapping row at a row's position, then fills in lookup answers from
 * HL7_LookUp in batched statements, remembering answers and misses in a per-connection map tied to
 * that table's change stamp. tablesInOrder joins the cached ProcessOrder of HL7_MapTable with the
 * tables the current mapping names.
 */
#include "refdb/MessageMapping.h"

#include "db/Cached.h"
#include "db/KeyHash.h"
#include "db/Sql.h"
#include "db/SqlEngine.h"
#include "db/TableCache.h"
#include "refdb/ImportedMessage.h"

#include <QHash>
#include <QMap>
#include <algorithm>
#include <optional>

namespace ovhl7 {

namespace {

// A mapping row's position: segment id upper-cased, sequence, component,
// sub-component.
struct Position
{
    QString segment;
    int sequence = 0, component = 0, subComponent = 0;
    bool operator==(const Position&) const = default;
};

// Hashes the same members operator== compares, the segment first and then the three numbers.
size_t qHash(const Position& p, size_t seed = 0)
{
    return qHashMulti(hashKey(QStringView(p.segment), seed), p.sequence, p.component,
                      p.subComponent);
}

struct MappingRow
{
    qint64 mappingId = 0;
    QString mapToTable, mapToField, lookUpTable, dataFormat, isUpdatable;
};

// The whole field mapping by position, each position's rows by MappingID.
using FieldMapping = QHash<Position, QVector<MappingRow>>;

FieldMapping readFieldMapping(Connection& c)
{
    FieldMapping out;
    sqlSelectEach(c,
                  QStringLiteral("select segmentid, Sequence, Sub_Sequence, Tri_Sequence, "
                                 "MappingID, MapToTable, MapToField, LookUpTable, DataFormat, "
                                 "IsUpdatable from HL7_FieldMapping order by MappingID"),
                  {}, [&](const RowReader& r) {
                      // Upper-casing the segment id here and in read lets a mapping row written
                      // "pid" meet an import row written "PID"; rows are appended in MappingID
                      // order, which becomes each position's order.
                      out[Position{asciiUpper(r.text(0)), r.integer(1), r.integer(2), r.integer(3)}]
                          << MappingRow{r.integer(4), r.text(5), r.text(6),
                                        r.text(7),    r.text(8), r.text(9)};
                  });
    return out;
}

FieldMapping fieldMapping(Connection& c)
{
    return cached<FieldMapping>(c, QByteArrayLiteral("FieldMapping"),
                                {QByteArrayLiteral("hl7_fieldmapping")},
                                [&] { return readFieldMapping(c); });
}

struct LookUpKey
{
    QString first;  // LookUpTable
    QString second; // HL7Value
    bool operator==(const LookUpKey&) const = default;
};

size_t qHash(const LookUpKey& key, size_t seed = 0)
{
    return hashKey(QStringView(key.second), hashKey(QStringView(key.first), seed));
}

// The answers of HL7_LookUp already asked on this connection, found or not
// (nothing), kept while the table is unchanged: a site's codes come again
// message after message. Never more than this many.
using KnownLookUps = QHash<LookUpKey, std::optional<QVariant>>;
// The size check comes before a call's new answers are added, so the map can pass this size within
// one call and is then emptied whole on the next.
constexpr qsizetype MaxKnownLookUps = 100000;

KnownLookUps& knownLookUps(Connection& c, KnownLookUps& scratch)
{
    const std::optional<quint64> stamp = c.engine().changeStamp({QByteArrayLiteral("hl7_lookup")});
    // Without a change stamp for hl7_lookup nothing is kept: the caller's scratch map holds
    // answers for this call only.
    if (!stamp)
        return scratch;
    const QByteArray key = QByteArrayLiteral("KnownLookUps");
    std::any* kept = c.cache().findForUpdate(key, *stamp);
    // When no map is kept under the current stamp, an empty one is stored and fetched back so
    // later inserts land in the kept copy.
    if (!kept) {
        c.cache().put(key, *stamp, KnownLookUps{});
        kept = c.cache().findForUpdate(key, *stamp);
    }
    auto& known = *std::any_cast<KnownLookUps>(kept);
    if (known.size() > MaxKnownLookUps)
        known.clear();
    return known;
}

// The lookups of the given (LookUpTable, HL7Value) pairs, found or not: those
// not known yet are asked, a few dozen pairs to a statement.
void lookUp(Connection& c, QVector<MappedRow>& rows)
{
    KnownLookUps scratch;
    KnownLookUps& known = knownLookUps(c, scratch);
    QVector<LookUpKey> pending;
    for (const MappedRow& row : rows) {
        // Rows with a null table or null data are never looked up and keep lookedUp false; an
        // empty but non-null value is still asked.
        if (row.lookUpTable.isNull() || row.import.Data.isNull())
            continue;
        const LookUpKey pair{row.lookUpTable, row.import.Data};
        if (!known.contains(pair) && !pending.contains(pair))
            pending << pair;
    }
    // Pairs are asked 32 to a statement: 70 pending pairs make statements of 32, 32 and 6 pairs,
    // each an or of (LookUpTable, HL7Value) tests.
    constexpr qsizetype Chunk = 32;
    for (qsizetype from = 0; from < pending.size(); from += Chunk) {
        const qsizetype n = std::min(Chunk, pending.size() - from);
        QString sql =
            QStringLiteral("select LookUpTable, HL7Value, LookUpValue from HL7_LookUp where ");
        QVariantList values;
        for (qsizetype i = 0; i < n; ++i) {
            sql += i ? QStringLiteral(" or (LookUpTable = ? and HL7Value = ?)")
                     : QStringLiteral("(LookUpTable = ? and HL7Value = ?)");
            values << pending[from + i].first << pending[from + i].second;
        }
        QHash<LookUpKey, QVariant> found;
        sqlSelectEach(c, sql, values, [&](const RowReader& r) {
            const QString value = r.text(2);
            // A found row with a null LookUpValue is stored as a null string variant, so it still
            // counts as found and differs from a missing pair.
            found.insert({r.text(0), r.text(1)}, value.isNull()
                                                     ? QVariant(QMetaType::fromType<QString>())
                                                     : QVariant(value));
        });
        // Every asked pair is recorded, misses as nullopt, so a code absent from HL7_LookUp is not
        // asked again while the map is kept.
        for (qsizetype i = 0; i < n; ++i) {
            const auto it = found.constFind(pending[from + i]);
            known.insert(pending[from + i],
                         it != found.cend() ? std::optional<QVariant>(*it) : std::nullopt);
        }
    }
    for (MappedRow& row : rows) {
        if (row.lookUpTable.isNull() || row.import.Data.isNull())
            continue;
        const std::optional<QVariant> answer = known.value({row.lookUpTable, row.import.Data});
        row.lookedUp = answer.has_value();
        if (row.lookedUp)
            row.lookUpValue = *answer;
    }
}

} // namespace

MessageMapping MessageMapping::current(Connection& connection)
{
    return cached<MessageMapping>(connection, QByteArrayLiteral("MessageMapping"),
                                  {QByteArrayLiteral("hl7_tempimport"),
                                   QByteArrayLiteral("hl7_fieldmapping"),
                                   QByteArrayLiteral("hl7_lookup")},
                                  [&] { return read(connection); });
}

MessageMapping MessageMapping::read(Connection& connection)
{
    const FieldMapping mapping = fieldMapping(connection);
    const ImportedMessage message = ImportedMessage::load(connection);
    MessageMapping out;
    // The rows of a segment come together and share its id: it is
    // upper-cased once for the run.
    Position at;
    // runId points at the previous row's raw id inside message, which lives through the loop;
    // comparing against it avoids upper-casing every row.
    const QString* runId = nullptr;
    for (const ImportRow& row : message.rows()) {
        if (!runId || row.segmentid != *runId) {
            at.segment = asciiUpper(row.segmentid);
            runId = &row.segmentid;
        }
        at.sequence = row.Sequence;
        at.component = row.Sub_Sequence;
        at.subComponent = row.Tri_Sequence;
        const auto it = mapping.constFind(at);
        if (it == mapping.cend())
            continue;
        for (const MappingRow& m : *it) {
            // One MappedRow per mapping row: an import row mapped to three fields gives three
            // rows, each with lookedUp false until lookUp fills it.
            out.rows_ << MappedRow{row,           m.mappingId,   m.mapToTable,
                                   m.mapToField,  m.lookUpTable, m.dataFormat,
                                   m.isUpdatable, false,         {}};
        }
    }
    lookUp(connection, out.rows_);
    return out;
}

QStringList MessageMapping::tablesInOrder(Connection& connection)
{
    using Orders = QHash<HashKey<QString>, int>;
    const Orders orders = cached<Orders>(
        connection, QByteArrayLiteral("MapTableOrder"), {QByteArrayLiteral("hl7_maptable")}, [&] {
            Orders out;
            sqlSelectEach(connection,
                          QStringLiteral("select MapToTable, ProcessOrder from HL7_MapTable"), {},
                          [&](const RowReader& r) {
                              const HashKey<QString> key{asciiUpper(r.text(0))};
                              // A null ProcessOrder counts as 32767, and a name listed more than
                              // once, in any case, keeps its smallest order: entries 5 and 2 give
                              // 2.
                              const int order = r.text(1).isNull() ? 32767 : r.integer(1);
                              out.insert(key, std::min(order, out.value(key, 32767)));
                          });
            return out;
        });
    // Keyed by the name as stored, so spellings that differ in case stay separate tables but share
    // one order.
    QMap<QString, int> tables; // by name as stored
    const MessageMapping mapping = current(connection);
    for (const MappedRow& row : mapping.rows()) {
        if (!tables.contains(row.mapToTable))
            tables.insert(row.mapToTable,
                          orders.value(HashKey<QString>{asciiUpper(row.mapToTable)}, 32767));
    }
    QVector<std::pair<int, QString>> sorted;
    for (auto it = tables.cbegin(); it != tables.cend(); ++it)
        sorted << std::pair{it.value(), it.key()};
    // Pairs sort by order, then by name: (2, Visit), (32767, Alpha), (2, Chart) come out as Chart,
    // Visit, Alpha.
    std::sort(sorted.begin(), sorted.end());
    QStringList out;
    for (const auto& [order, name] : sorted)
        out << name;
    return out;
}

} // namespace ovhl7
