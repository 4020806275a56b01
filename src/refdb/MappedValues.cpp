#include "refdb/MappedValues.h"

#include "db/OvError.h"
#include "db/Sql.h"
#include "refdb/Hl7Timestamp.h"

namespace ovhl7 {

MappedValues MappedValues::load(Connection& connection, const QString& table)
{
    MappedValues out;
    out.table_ = table;
    const ResultSet rs =
        sqlSelect(connection,
                  QStringLiteral(
                      "select m.MapToField, i.Data, m.LookUpTable, m.DataFormat, m.IsUpdatable, "
                      "(select l.LookUpValue from HL7_LookUp l where l.LookUpTable = m.LookUpTable "
                      "and l.HL7Value = i.Data) "
                      "from hl7_tempimport i join HL7_FieldMapping m "
                      "on upper(i.segmentid) = upper(m.segmentid) and i.Sequence = m.Sequence "
                      "and i.Sub_Sequence = m.Sub_Sequence and i.Tri_Sequence = m.Tri_Sequence "
                      "where upper(m.MapToTable) = ? order by i.ImportID, m.MappingID"),
                  {table.toUpper()});
    QStringList seen;
    for (const auto& r : rs.rows) {
        const QString field = r[0].toString().trimmed();
        const QString data = r[1].toString().trimmed();
        if (data.isEmpty() || seen.contains(field, Qt::CaseInsensitive))
            continue;
        MappedValue v{field, {}, r[4].toString().trimmed() != QLatin1String("N")};
        const QString format = r[3].toString().trimmed().toUpper();
        if (data == QLatin1String("\"\"")) {
            v.value = QVariant(QMetaType::fromType<QString>());
        } else if (!r[2].toString().trimmed().isEmpty()) {
            v.value = r[5].isNull() ? QVariant(QMetaType::fromType<QString>())
                                    : QVariant(r[5].toString());
        } else if (format == QLatin1String("D") || format == QLatin1String("T")) {
            const Hl7Timestamp ts = Hl7Timestamp::parse(data);
            const QString part = format == QLatin1String("D") ? ts.date : ts.time;
            if (!ts.valid || part.isEmpty())
                continue;
            v.value = part;
        } else {
            v.value = data;
        }
        seen << field;
        out.values_ << v;
    }
    return out;
}

QVector<MappedValue> MappedValues::forColumns(const QStringList& columns, bool creating,
                                              const QStringList& keys) const
{
    QVector<MappedValue> out;
    for (const MappedValue& v : values_) {
        if (keys.contains(v.field, Qt::CaseInsensitive))
            continue;
        qsizetype index = -1;
        for (qsizetype i = 0; i < columns.size() && index < 0; ++i)
            if (columns[i].compare(v.field, Qt::CaseInsensitive) == 0)
                index = i;
        if (index < 0)
            throw OvError(ErrorNumbers::CommandFailed,
                          QStringLiteral("Invalid column name '%1' in %2.").arg(v.field, table_));
        if (!creating && !v.updatable)
            continue;
        out << MappedValue{columns[index], v.value, v.updatable};
    }
    return out;
}

} // namespace ovhl7
