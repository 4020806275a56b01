#include "refdb/MessageMapping.h"

#include "db/Cached.h"
#include "db/Sql.h"
#include "refdb/ImportedMessage.h"

#include <QHash>
#include <QMap>
#include <algorithm>

namespace ovhl7 {

QString asciiUpper(const QString& s)
{
    // Most values are upper case already: those are shared, not copied.
    const auto lower = [](QChar ch) { return ch >= u'a' && ch <= u'z'; };
    if (std::none_of(s.cbegin(), s.cend(), lower))
        return s;
    QString out = s;
    for (QChar& ch : out) {
        if (lower(ch))
            ch = QChar(ch.unicode() - 32);
    }
    return out;
}

namespace {

// A mapping row's position: segment id upper-cased, sequence, component,
// sub-component.
struct Position
{
    QString segment;
    int sequence = 0, component = 0, subComponent = 0;
    bool operator==(const Position&) const = default;
};

size_t qHash(const Position& p, size_t seed = 0)
{
    return qHashMulti(seed, p.segment, p.sequence, p.component, p.subComponent);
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

// The lookups of the given (LookUpTable, HL7Value) pairs, found or not, a
// few dozen pairs to a statement.
void lookUp(Connection& c, QVector<MappedRow>& rows)
{
    QVector<MappedRow*> pending;
    for (MappedRow& row : rows) {
        if (!row.lookUpTable.isNull() && !row.import.Data.isNull())
            pending << &row;
    }
    constexpr qsizetype Chunk = 32;
    for (qsizetype from = 0; from < pending.size(); from += Chunk) {
        const qsizetype n = std::min(Chunk, pending.size() - from);
        QString sql =
            QStringLiteral("select LookUpTable, HL7Value, LookUpValue from HL7_LookUp where ");
        QVariantList values;
        for (qsizetype i = 0; i < n; ++i) {
            sql += i ? QStringLiteral(" or (LookUpTable = ? and HL7Value = ?)")
                     : QStringLiteral("(LookUpTable = ? and HL7Value = ?)");
            values << pending[from + i]->lookUpTable << pending[from + i]->import.Data;
        }
        QHash<std::pair<QString, QString>, QVariant> found;
        sqlSelectEach(c, sql, values, [&](const RowReader& r) {
            const QString value = r.text(2);
            found.insert({r.text(0), r.text(1)}, value.isNull()
                                                     ? QVariant(QMetaType::fromType<QString>())
                                                     : QVariant(value));
        });
        for (qsizetype i = 0; i < n; ++i) {
            MappedRow& row = *pending[from + i];
            const auto it = found.constFind({row.lookUpTable, row.import.Data});
            row.lookedUp = it != found.cend();
            if (row.lookedUp)
                row.lookUpValue = *it;
        }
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
    for (const ImportRow& row : message.rows()) {
        const auto it = mapping.constFind(
            Position{asciiUpper(row.segmentid), row.Sequence, row.Sub_Sequence, row.Tri_Sequence});
        if (it == mapping.cend())
            continue;
        for (const MappingRow& m : *it) {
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
    const QHash<QString, int> orders = cached<QHash<QString, int>>(
        connection, QByteArrayLiteral("MapTableOrder"), {QByteArrayLiteral("hl7_maptable")}, [&] {
            QHash<QString, int> out;
            sqlSelectEach(connection,
                          QStringLiteral("select MapToTable, ProcessOrder from HL7_MapTable"), {},
                          [&](const RowReader& r) {
                              const QString key = asciiUpper(r.text(0));
                              const int order = r.text(1).isNull() ? 32767 : r.integer(1);
                              out.insert(key, std::min(order, out.value(key, 32767)));
                          });
            return out;
        });
    QMap<QString, int> tables; // by name as stored
    const MessageMapping mapping = current(connection);
    for (const MappedRow& row : mapping.rows()) {
        if (!tables.contains(row.mapToTable))
            tables.insert(row.mapToTable, orders.value(asciiUpper(row.mapToTable), 32767));
    }
    QVector<std::pair<int, QString>> sorted;
    for (auto it = tables.cbegin(); it != tables.cend(); ++it)
        sorted << std::pair{it.value(), it.key()};
    std::sort(sorted.begin(), sorted.end());
    QStringList out;
    for (const auto& [order, name] : sorted)
        out << name;
    return out;
}

} // namespace ovhl7
