/*
 * Writes the current message's mapped values into an abstract side table. apply loads the table's
 * mapping rows through MappingRows and reads the table's column names. It groups the values into
 * one PendingRow per occurrence, adds the fixed columns to each, and then calls write for each
 * group. write looks for the abstract's row by AbstractID, plus the occurrence when the table has
 * one. It updates that row if found and inserts it otherwise. Every column name is resolved before
 * the first write, so a wrong name throws with nothing written.
 */
#include "refdb/MappingApplier.h"

#include "db/Connection.h"
#include "db/OvError.h"
#include "db/Sql.h"
#include "refdb/MappingRows.h"

#include <QMap>
#include <QStringList>
#include <optional>

namespace ovhl7::MappingApplier {

namespace {

// One row to write: column (the table's own spelling) -> value, in the
// order the mapping first names them.
struct PendingRow
{
    QStringList columns;
    QVariantList values;

    // A later value for a column already set replaces the earlier one in its first position. Rows
    // arrive sorted by occurrence and then arrival, so the last mapped row for a column wins.
    void set(const QString& column, const QVariant& value)
    {
        const qsizetype i = columns.indexOf(column);
        if (i >= 0) {
            values[i] = value;
        } else {
            columns << column;
            values << value;
        }
    }
};

// Returns the table's own spelling of the column, matched ignoring case.
QString columnOf(const QStringList& columns, const QString& field, const QString& table)
{
    for (const QString& c : columns)
        if (c.compare(field, Qt::CaseInsensitive) == 0)
            return c;
    throw OvError(ErrorNumbers::CommandFailed,
                  QStringLiteral("Invalid column name '%1' in %2.").arg(field, table));
}

// occurrenceColumn: as the table spells it (the catalogue's spelling).
void write(Connection& c, const QString& table, const QString& occurrenceColumn, qint32 abstractId,
           std::optional<qint32> occurrence, const PendingRow& row)
{
    // The same key placeholders serve both the count query and the update.
    QString where = QStringLiteral(" where AbstractID = ?");
    QVariantList keys{abstractId};
    if (occurrence) {
        where +=
            QStringLiteral(" and ") + c.quoteIdentifier(occurrenceColumn) + QStringLiteral(" = ?");
        keys << *occurrence;
    }
    const bool exists =
        sqlScalar(c, QStringLiteral("select count(*) from ") + table + where, keys).toInt() > 0;
    if (exists) {
        // With nothing to set, no update runs, because an update with an empty set list would not
        // be valid SQL.
        if (row.columns.isEmpty())
            return;
        QStringList sets;
        for (const QString& col : row.columns)
            sets << c.quoteIdentifier(col) + QStringLiteral(" = ?");
        // The set values go before the keys because the set placeholders come before the where
        // placeholders.
        sqlExecute(c,
                   QStringLiteral("update ") + table + QStringLiteral(" set ") +
                       sets.join(QLatin1Char(',')) + where,
                   row.values + keys);
        return;
    }
    QStringList names{QStringLiteral("AbstractID")};
    QVariantList values{abstractId};
    if (occurrence) {
        names << c.quoteIdentifier(occurrenceColumn);
        values << *occurrence;
    }
    // The insert happens even when row.columns is empty, and then it writes only the keys.
    for (qsizetype i = 0; i < row.columns.size(); ++i) {
        names << c.quoteIdentifier(row.columns[i]);
        values << row.values[i];
    }
    QStringList marks;
    for (qsizetype i = 0; i < names.size(); ++i)
        marks << QStringLiteral("?");
    sqlExecute(c,
               QStringLiteral("insert into ") + table + QStringLiteral(" (") +
                   names.join(QLatin1Char(',')) + QStringLiteral(") values (") +
                   marks.join(QLatin1Char(',')) + QLatin1Char(')'),
               values);
}

} // namespace

void apply(Connection& c, const SideTable& side, qint32 abstractId, qint32 history,
           const QVariantMap& fixed)
{
    const QString table = QLatin1String(side.table);
    const ResultSet mapping = MappingRows::load(c, table);
    if (mapping.rows.isEmpty())
        return;
    // The condition 1 = 0 returns no rows, only the column names.
    const QStringList columns =
        sqlSelect(c, QStringLiteral("select * from ") + table + QStringLiteral(" where 1 = 0"))
            .columns;
    // The occurrence column is resolved here, so a wrong name throws before any row is gathered.
    const QString occurrenceColumn =
        side.occurrenceColumn ? columnOf(columns, QLatin1String(side.occurrenceColumn), table)
                              : QString();
    // Occurrence -> row; a table without occurrences gathers everything in 0.
    QMap<qint32, PendingRow> rows;
    for (const auto& m : mapping.rows) {
        const QString column = columnOf(columns, m[0].toString(), table);
        // The indices follow MappingRows columns: 0 is MapToField, 1 is Data, 2 is LookUpValue, 3
        // is Occurrence and 4 is IsUpdatable.
        const qint32 occurrence = side.occurrenceColumn ? m[3].toInt() : 0;
        // The row is created before the history skip. So an occurrence whose fields are all not
        // updatable still gets written: a missing row is inserted with its keys and fixed columns
        // only.
        PendingRow& row = rows[occurrence];
        // Only an exact "N" is skipped, and only when history is above 0.
        if (history > 0 && m[4].toString() == QLatin1String("N"))
            continue;
        const QString data = m[1].toString();
        QVariant value(QMetaType::fromType<QString>()); // the explicit null clears
        // A null LookUpValue falls back to Data. For example, a lookup miss or an unreadable date
        // writes the received text.
        if (data != QLatin1String("\"\""))
            value = m[2].isNull() ? m[1] : m[2];
        row.set(column, value);
    }
    // Fixed columns are set after the mapped ones, so they override a mapped value for the same
    // column, in every occurrence row.
    for (auto it = fixed.constBegin(); it != fixed.constEnd(); ++it)
        for (PendingRow& row : rows)
            row.set(columnOf(columns, it.key(), table), it.value());
    // QMap iterates keys in ascending order, so occurrences are written lowest first.
    for (auto it = rows.constBegin(); it != rows.constEnd(); ++it)
        write(c, table, occurrenceColumn, abstractId,
              side.occurrenceColumn ? std::optional<qint32>(it.key()) : std::nullopt, it.value());
}

} // namespace ovhl7::MappingApplier
