#include "refdb/MappingRows.h"

#include "db/Sql.h"
#include "refdb/Hl7Timestamp.h"

namespace ovhl7::MappingRows {

namespace {
enum Column
{
    MapToField,
    Data,
    LookUpValue,
    Occurrence,
    IsUpdatable,
    HasLookUp,
    DataFormat,
};
} // namespace

ResultSet load(Connection& connection, const QString& table)
{
    ResultSet rs = sqlSelect(
        connection,
        QStringLiteral(
            "select m.MapToField, i.Data, "
            "case when m.LookUpTable is null then i.Data else "
            "(select l.LookUpValue from HL7_LookUp l where l.LookUpTable = m.LookUpTable "
            "and l.HL7Value = i.Data) end, "
            "i.Occurrence, m.IsUpdatable, "
            "case when m.LookUpTable is null then 0 else 1 end, m.DataFormat "
            "from hl7_tempimport i join HL7_FieldMapping m "
            "on upper(i.segmentid) = upper(m.segmentid) and i.Sequence = m.Sequence "
            "and i.Sub_Sequence = m.Sub_Sequence and i.Tri_Sequence = m.Tri_Sequence "
            "where upper(m.MapToTable) = ? order by i.Occurrence, i.ImportID, m.MappingID"),
        {table.toUpper()});
    ResultSet out;
    out.columns = QStringList{QStringLiteral("MapToField"), QStringLiteral("Data"),
                              QStringLiteral("LookUpValue"), QStringLiteral("Occurrence"),
                              QStringLiteral("IsUpdatable")};
    out.rows.reserve(rs.rows.size());
    const QVariant null(QMetaType::fromType<QString>());
    for (auto& r : rs.rows) {
        const QString data = r[Data].toString();
        QVariant lookUp = r[LookUpValue];
        const QString format = r[DataFormat].toString().trimmed().toUpper();
        if (data == QLatin1String("\"\"")) {
            lookUp = null;
        } else if (r[HasLookUp].toInt() == 0 &&
                   (format == QLatin1String("D") || format == QLatin1String("T"))) {
            const Hl7Timestamp ts = Hl7Timestamp::parse(data);
            const QString part = format == QLatin1String("D") ? ts.date : ts.time;
            lookUp = ts.valid && !part.isEmpty() ? QVariant(part) : null;
        }
        out.rows << QVector<QVariant>{r[MapToField].toString().trimmed(), r[Data], lookUp,
                                      r[Occurrence], r[IsUpdatable].toString().trimmed()};
    }
    return out;
}

} // namespace ovhl7::MappingRows
