/*
 * Shared helpers for the mapping editors. They decide whether a mapping row is written, which
 * column it goes to and which value it carries, and they open and close the recordsets the editors
 * write into.
 */
#include "acute/FieldWrite.h"

#include "common/MessageContext.h"
#include "db/OvError.h"

namespace ovhl7 {

bool isExplicitNull(const QVariant& data)
{
    // A null QVariant or an empty string is not the explicit null; only the exact text of two
    // double quotes is.
    return !data.isNull() && data.toString() == QLatin1String("\"\"");
}

bool passesUpdateTest(const Recordset& view, qint32 history)
{
    // Trimmed, so "N " also counts as not updatable; any other value, including an empty one, is
    // updatable.
    const bool notUpdatable =
        view.field(QStringLiteral("IsUpdatable")).toString().trimmed() == QLatin1String("N");
    // Example: IsUpdatable "N" with history 0 passes, and with history 2 is skipped.
    return !(notUpdatable && history >= 1);
}

QString mappedColumn(const Recordset& table, const QString& tableName, const Recordset& view)
{
    const QString field = view.field(QStringLiteral("MapToField")).toString().trimmed();
    // An empty MapToField also fails here, with the ItemNotFound error number.
    if (field.isEmpty() || !table.hasField(field))
        throw OvError(ErrorNumbers::ItemNotFound,
                      QStringLiteral("Item cannot be found in the collection corresponding to the "
                                     "requested name or ordinal. (MapToField '%1' is no column of "
                                     "%2.)")
                          .arg(field, tableName));
    return field;
}

void writeMappedField(Recordset& table, const QString& tableName, const Recordset& view,
                      ValueRule rule)
{
    const QString column = mappedColumn(table, tableName, view);
    const QVariant data = view.field(QStringLiteral("Data"));
    // The explicit null wins over any lookup translation.
    if (isExplicitNull(data)) {
        table.setField(column, QVariant());
        return;
    }
    const QVariant lookUp = view.field(QStringLiteral("LookUpValue"));
    // With LookupOnly a missing translation writes null; with LookupElseRaw it falls back to the
    // received Data.
    if (rule == ValueRule::LookupElseRaw && lookUp.isNull())
        table.setField(column, data);
    else
        table.setField(column, lookUp);
}

Recordset openAbstractRows(MessageContext& ctx, const QString& sql, const QString& table,
                           const QStringList& key, const QVariantList& values)
{
    return Recordset::query(sharedConnection(ctx), sql, values, table, key);
}

void closeQuietly(Recordset& rs)
{
    // Only exceptions derived from std::exception are swallowed here.
    try {
        rs.Close();
    } catch (const std::exception&) {
        // Nothing is kept of a closed recordset; a failure here changes nothing.
    }
}

} // namespace ovhl7
