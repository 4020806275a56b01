/*
 * Builds, for one table, the values that the current message's mapping gives it. load keeps only
 * mapping rows for the table and takes the first usable row per field, compared ignoring case. It
 * chooses the value in this order: explicit null, then lookup translation, then date or time part,
 * then raw data. forColumns then fits these values to the table's real column names. It drops key
 * fields, and it drops values that are not updatable when an existing row is updated.
 */
#include "refdb/MappedValues.h"

#include "db/AsciiCase.h"
#include "db/OvError.h"
#include "refdb/Hl7Timestamp.h"
#include "refdb/MessageMapping.h"

namespace ovhl7 {

MappedValues MappedValues::load(Connection& connection, const QString& table)
{
    MappedValues out;
    out.table_ = table;
    const QString wanted = upperCased(table);
    QStringList seen;
    const MessageMapping mapping = MessageMapping::current(connection);
    for (const MappedRow& r : mapping.rows()) {
        if (!equalsAsciiUpper(r.mapToTable, wanted))
            continue;
        const QString field = r.mapToField.trimmed();
        const QString data = r.import.Data.trimmed();
        // A field goes into seen only once a value is stored. So a row skipped for empty data or
        // an unreadable time stamp leaves the field open for a later row.
        if (data.isEmpty() || seen.contains(field, Qt::CaseInsensitive))
            continue;
        // Any IsUpdatable other than "N", including an empty one, counts as updatable.
        MappedValue v{field, {}, r.isUpdatable.trimmed() != QLatin1String("N")};
        const QString format = upperCased(r.dataFormat.trimmed());
        // This check comes before the lookup check, so the explicit null is never translated.
        if (data == QLatin1String("\"\"")) {
            v.value = QVariant(QMetaType::fromType<QString>());
        } else if (!r.lookUpTable.trimmed().isEmpty()) {
            v.value = r.lookUpValue.isNull() ? QVariant(QMetaType::fromType<QString>())
                                             : QVariant(r.lookUpValue.toString());
        } else if (format == QLatin1String("D") || format == QLatin1String("T")) {
            const Hl7Timestamp ts = Hl7Timestamp::parse(data);
            const QString part = format == QLatin1String("D") ? ts.date : ts.time;
            // For example, with format "D" and a time stamp that has no readable date, the row is
            // passed over.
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
        // Keys are checked before columns, so a key field that names no column raises no error.
        if (keys.contains(v.field, Qt::CaseInsensitive))
            continue;
        // Mostly spelt as the column is; else the first that matches with
        // case aside.
        qsizetype index = columns.indexOf(v.field);
        // The exact spelling is tried first. The case-insensitive scan runs only while no match
        // has been found.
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
