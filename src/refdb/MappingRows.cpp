/*
 * Builds the mapping editors' result set for one table. It keeps the current MessageMapping rows
 * whose MapToTable matches the name, ignoring case. It sorts them stably by occurrence and then
 * emits five columns per row. LookUpValue is chosen in this order: explicit null, then lookup
 * translation, then the date or time part for "D" or "T", then Data itself.
 */
#include "refdb/MappingRows.h"

#include "refdb/Hl7Timestamp.h"
#include "refdb/MessageMapping.h"

#include <algorithm>

namespace ovhl7::MappingRows {

// From the current message's mapping, worked out once for all the tables
// of a message (see MessageMapping).
ResultSet load(Connection& connection, const QString& table)
{
    const QString wanted = table.toUpper();
    const MessageMapping mapping = MessageMapping::current(connection);
    // These pointers point into mapping's rows, which stay alive until the function returns.
    QVector<const MappedRow*> rows;
    for (const MappedRow& r : mapping.rows()) {
        if (equalsAsciiUpper(r.mapToTable, wanted))
            rows << &r;
    }
    // By occurrence, then as the rows arrived and the mapping lists them
    // (the order they already have).
    std::stable_sort(rows.begin(), rows.end(), [](const MappedRow* a, const MappedRow* b) {
        // A stable sort keeps the existing arrival and mapping order among rows with the same
        // occurrence.
        return a->import.Occurrence < b->import.Occurrence;
    });

    ResultSet out;
    out.columns = QStringList{QStringLiteral("MapToField"), QStringLiteral("Data"),
                              QStringLiteral("LookUpValue"), QStringLiteral("Occurrence"),
                              QStringLiteral("IsUpdatable")};
    out.rows.reserve(rows.size());
    // This is a null that still carries the string type, used for every empty cell below.
    const QVariant null(QMetaType::fromType<QString>());
    for (const MappedRow* r : rows) {
        const QString& data = r->import.Data;
        // A null Data gives a null cell, while an empty but non-null Data stays an empty text.
        const QVariant dataValue = data.isNull() ? null : QVariant(data);
        QVariant lookUp;
        const QString format = r->dataFormat.trimmed().toUpper();
        if (data == QLatin1String("\"\"")) {
            lookUp = null;
        } else if (!r->lookUpTable.isNull()) {
            lookUp = r->lookUpValue.isNull() ? null : QVariant(r->lookUpValue.toString());
        } else if (format == QLatin1String("D") || format == QLatin1String("T")) {
            const Hl7Timestamp ts = Hl7Timestamp::parse(data);
            const QString part = format == QLatin1String("D") ? ts.date : ts.time;
            // For example, format "T" with a time stamp that has only a date gives null.
            lookUp = ts.valid && !part.isEmpty() ? QVariant(part) : null;
        } else {
            lookUp = dataValue;
        }
        // MapToField and IsUpdatable are trimmed here, and Occurrence is stored as a 64-bit
        // integer.
        out.rows << QVector<QVariant>{r->mapToField.trimmed(), dataValue, lookUp,
                                      QVariant(qlonglong(r->import.Occurrence)),
                                      r->isUpdatable.trimmed()};
    }
    return out;
}

} // namespace ovhl7::MappingRows
