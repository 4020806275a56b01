/*
 * Keeps a select's rows in memory behind a cursor over a list of visible row indexes, and writes
 * edits back with bound-value statements when the recordset is over one named table. query reads
 * the rows, finds the key columns and records each row's key. setField marks changed columns and
 * keeps the values as read; save builds an insert, or an update by the stored key, then resets the
 * row's change state and takes its key again. save runs on Update and before any move, Filter or
 * AddNew. Copies share one Impl, so moving through one copy moves them all.
 */
#include "db/Recordset.h"

#include "db/AsciiCase.h"
#include "db/Connection.h"
#include "db/OvError.h"
#include "db/RecordsetFilter.h"
#include "db/Sql.h"

#include <QHash>
#include <algorithm>
#include <array>

namespace ovhl7 {

namespace {

// Each helper builds a new OvError with a fixed number and message, so throw sites read as throw
// itemNotFound().
OvError itemNotFound()
{
    return OvError(ErrorNumbers::ItemNotFound,
                   QStringLiteral("Item cannot be found in the collection corresponding to the "
                                  "requested name or ordinal."));
}

OvError noCurrentRecord()
{
    return OvError(ErrorNumbers::NoCurrentRecord,
                   QStringLiteral("Either BOF or EOF is True, or the current record has been "
                                  "deleted. Requested operation requires a current record."));
}

OvError closedError()
{
    return OvError(ErrorNumbers::ObjectClosed,
                   QStringLiteral("Operation is not allowed when the object is closed."));
}

OvError notUpdatable()
{
    return OvError(ErrorNumbers::NotUpdatable,
                   QStringLiteral("Current Recordset does not support updating. This may be a "
                                  "limitation of the provider, or of the selected locktype."));
}

OvError noKey()
{
    return OvError(ErrorNumbers::ProviderFailure,
                   QStringLiteral("Insufficient key column information for updating or "
                                  "refreshing."));
}

OvError rowNotFound()
{
    return OvError(ErrorNumbers::RowNotFound,
                   QStringLiteral("Row cannot be located for updating. Some values may have been "
                                  "changed since it was last read."));
}

// Only ASCII letters and underscore may start a name, and digits may follow: ab_1 passes, while
// 1ab, a-b and names with non-ASCII letters are refused.
bool isIdentifier(QStringView s)
{
    auto letter = [](QChar c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
    };
    return !s.isEmpty() && letter(s.front()) && std::all_of(s.begin() + 1, s.end(), [&](QChar c) {
        return letter(c) || (c >= u'0' && c <= u'9');
    });
}

// A table's name, or schema.table: text that can stand in a statement as it
// is.
bool isPlainTableName(const QString& table)
{
    // Only the first dot splits: for a.b.c the right part b.c still holds a dot and fails, so at
    // most one schema qualifier passes.
    const qsizetype dot = table.indexOf(u'.');
    if (dot < 0)
        return isIdentifier(table);
    return isIdentifier(QStringView(table).left(dot)) &&
           isIdentifier(QStringView(table).sliced(dot + 1));
}

} // namespace

struct Recordset::Impl
{
    struct Row
    {
        QVector<QVariant> values;
        QVector<QVariant> before; // values as read, kept from the first change on
        QVector<bool> changed;    // by column; empty until a field is set
        QVector<QVariant> key;    // the key the row was read (or last saved) with
        bool isNew = false;
        bool deleted = false;
        // A new row counts as dirty even with no field set, so Update right after AddNew still
        // inserts it, with default values.
        bool dirty() const { return isNew || changed.contains(true); }
        // changed stays empty until the first setField, so a column past its size reads as
        // unchanged.
        bool isChanged(int column) const { return column < changed.size() && changed[column]; }
    };

    QStringList columns;
    mutable QHash<LowerCasedName, int> byName; // of a wide recordset, once asked
    QVector<Row> rows;
    // visible holds indexes into rows; pos may equal visible.size(), which is the end position
    // that eof reports.
    QVector<int> visible; // rows shown under the filter
    int pos = 0;          // index into visible
    bool open = true;

    Connection* connection = nullptr; // set when updatable
    QString table;
    QStringList quoted; // the columns quoted for statements, each once needed
    QString keyWhere;   // "key = ? and ...", once needed
    QStringList keyNames;
    QVector<int> keyColumns; // empty: the key is unknown or not selected

    void setColumns(QStringList names)
    {
        columns = std::move(names);
        // Cached column indexes belong to the old names, so the recent slots and the name table
        // are reset along with the columns.
        recent.fill(-1);
        byName.clear();
    }

    // A column by name, case aside: the last of equal names, as a table by
    // name keeps it. A few columns are compared in turn; a wide recordset
    // makes that table at its first question.
    int find(const QString& name) const
    {
        // Past 16 columns the hash is built once, on the first lookup; inserting in column order
        // lets a later equal name replace an earlier one, so both paths return the last match.
        if (columns.size() > 16) {
            if (byName.isEmpty()) {
                for (int i = 0; i < columns.size(); ++i)
                    byName.insert({columns[i]}, i);
            }
            const auto it = byName.constFind({name});
            return it == byName.constEnd() ? -1 : it.value();
        }
        // Scanning backwards returns the last of equal names, e.g. columns ID and id give 1 for
        // "Id".
        for (int i = int(columns.size()) - 1; i >= 0; --i) {
            if (sameName(columns[i], name))
                return i;
        }
        return -1;
    }

    // The columns last asked for. A loop over the rows asks for the same few
    // names, spelt as the columns are: comparing with those names is cheaper
    // than looking the name up again.
    mutable std::array<int, 8> recent{-1, -1, -1, -1, -1, -1, -1, -1};
    mutable unsigned nextRecent = 0;

    int column(const QString& name) const
    {
        // Only an exact, case-sensitive spelling hits the cache; slots holding -1 are empty.
        for (int c : recent) {
            if (c >= 0 && columns[c] == name)
                return c;
        }
        const int c = find(name);
        if (c < 0)
            throw itemNotFound();
        // A name found only with case ignored is not cached, because the exact test above would
        // never hit it; the eight slots are reused in turn, so a ninth name replaces the oldest.
        if (columns[c] == name)
            recent[nextRecent++ % recent.size()] = c;
        return c;
    }

    void checkOpen() const
    {
        if (!open)
            throw closedError();
    }

    Row* current()
    {
        checkOpen();
        // A deleted row stays in visible, so the cursor can rest on it; it then has no current
        // record and field access throws.
        if (pos >= visible.size() || rows[visible[pos]].deleted)
            return nullptr;
        return &rows[visible[pos]];
    }

    void showAll()
    {
        // Rebuilds visible from every undeleted row in order, dropping any filter, and puts the
        // cursor back on the first row.
        visible.clear();
        for (int i = 0; i < rows.size(); ++i)
            if (!rows[i].deleted)
                visible.append(i);
        pos = 0;
    }

    QVector<QVariant> keyOf(const Row& row) const
    {
        QVector<QVariant> key;
        // Key values follow keyNames order, which is also the order of the placeholders in
        // keyCondition.
        for (int c : keyColumns)
            key.append(row.values[c]);
        return key;
    }

    // A column's name quoted for statements, and the key condition, made
    // once per recordset when first needed: a row is saved after every
    // mapped field, and a wide table's names would otherwise be quoted again
    // for every save.
    const QString& quotedColumn(int c)
    {
        // quoted grows to the column count on first use; an empty entry means the column is not
        // yet quoted.
        if (quoted.size() != columns.size())
            quoted.resize(columns.size());
        if (quoted[c].isEmpty())
            quoted[c] = connection->quoteIdentifier(columns[c]);
        return quoted[c];
    }

    const QString& keyCondition()
    {
        // Built once: keyColumns does not change after query, so the cached text stays valid. Two
        // key columns give name = ? and name = ?.
        if (keyWhere.isEmpty()) {
            for (int i = 0; i < keyColumns.size(); ++i) {
                if (i)
                    keyWhere += QLatin1String(" and ");
                keyWhere += quotedColumn(keyColumns[i]) + QLatin1String(" = ?");
            }
        }
        return keyWhere;
    }

    void appendKey(QVariantList& values, const Row& row) const
    {
        for (const QVariant& v : row.key)
            values << v;
    }

    void insert(Row& row)
    {
        QString names;
        QString marks;
        QVariantList values;
        // Only columns set through setField are listed; the others are left to the database's
        // defaults.
        for (int c = 0; c < columns.size(); ++c) {
            if (!row.isChanged(c))
                continue;
            if (!values.isEmpty()) {
                names += QLatin1Char(',');
                marks += QLatin1Char(',');
            }
            names += quotedColumn(c);
            marks += QLatin1Char('?');
            values << row.values[c];
        }
        QString sql = QLatin1String("insert into ") + table;
        // A new row with no field set is inserted with default values, as when AddNew is followed
        // by Update without assignments.
        if (values.isEmpty())
            sql += QLatin1String(" default values");
        else
            sql += QLatin1String(" (") + names + QLatin1String(") values (") + marks +
                   QLatin1Char(')');
        // The row as stored: keys and defaults that the database assigned.
        const ResultSet stored = sqlInsertRow(*connection, table, sql, values);
        if (!stored.rows.isEmpty()) {
            // Copies the stored row back: where names line up by position the value is taken
            // directly, otherwise the column is found by name, and stored columns the recordset
            // lacks are skipped.
            for (int i = 0; i < stored.columns.size(); ++i) {
                // Mostly the recordset's own columns in their order.
                if (i < columns.size() && columns[i] == stored.columns[i]) {
                    row.values[i] = stored.rows.first()[i];
                    continue;
                }
                const int c = find(stored.columns[i]);
                if (c >= 0)
                    row.values[c] = stored.rows.first()[i];
            }
        }
    }

    void update(Row& row)
    {
        QString sql = QLatin1String("update ") + table + QLatin1String(" set ");
        QVariantList values;
        // A stored row is only dirty with at least one changed column, so the set list is never
        // empty here.
        for (int c = 0; c < columns.size(); ++c) {
            if (!row.isChanged(c))
                continue;
            if (!values.isEmpty())
                sql += QLatin1Char(',');
            sql += quotedColumn(c);
            sql += QLatin1String(" = ?");
            values << row.values[c];
        }
        sql += QLatin1String(" where ") + keyCondition();
        // The row is matched by the key it was read or last saved with, not by its current values,
        // so a change to a key column still finds the stored row.
        appendKey(values, row);
        // No row touched means no stored row has that key any longer: another session deleted or
        // re-keyed it.
        if (sqlExecute(*connection, sql, values) == 0)
            throw rowNotFound();
    }

    void save(Row& row)
    {
        if (!row.dirty())
            return;
        // Checked before any statement, so a recordset without a known or selected key fails even
        // for a new row.
        if (keyColumns.isEmpty())
            throw noKey();
        if (row.isNew)
            insert(row);
        else
            update(row);
        // Reached only after the statement succeeded: a throw leaves the row dirty with its before
        // values, so CancelUpdate can still undo it.
        row.isNew = false;
        row.changed.clear();
        row.before.clear();
        // The key is taken after the write, so an inserted row gets the key values the database
        // assigned and an updated row its new key.
        row.key = keyOf(row);
    }

    // Pending changes of the current row are saved before it is left.
    void saveCurrent()
    {
        // A read-only recordset has nothing to save.
        if (!connection)
            return;
        if (Row* row = current())
            save(*row);
    }
};

Recordset::Recordset() : d_(std::make_shared<Impl>()) {}

Recordset::Recordset(ResultSet rows) : d_(std::make_shared<Impl>())
{
    d_->setColumns(std::move(rows.columns));
    d_->rows.reserve(rows.rows.size());
    for (auto& values : rows.rows) {
        Impl::Row row;
        row.values = std::move(values);
        // Rows may be shared with a kept result: resizing, even to the same
        // size, would copy them.
        if (row.values.size() != d_->columns.size())
            row.values.resize(d_->columns.size());
        d_->rows.append(std::move(row));
    }
    d_->showAll();
}

Recordset Recordset::query(Connection& connection, const QString& sql, const QVariantList& values,
                           const QString& table, const QStringList& primaryKey)
{
    Recordset rs(sqlSelect(connection, sql, values));
    // Without a table, connection stays null, so setField, AddNew, Update and Delete throw
    // notUpdatable.
    if (table.isEmpty())
        return rs;
    // The table name is pasted into statement text, so only a plain identifier or schema.table is
    // accepted.
    if (!isPlainTableName(table))
        throw OvError(ErrorNumbers::BadArguments,
                      QStringLiteral("Not a table name: '%1'.").arg(table));
    Impl& d = *rs.d_;
    d.connection = &connection;
    d.table = table;
    d.keyNames = primaryKey;
    if (d.keyNames.isEmpty())
        d.keyNames = connection.primaryKey(table);
    // If any key column is missing from the select, the whole key is dropped and saving later
    // throws noKey; otherwise keyColumns holds the key's column positions in key order.
    for (const QString& name : d.keyNames) {
        const int c = d.find(name);
        if (c < 0) {
            d.keyColumns.clear(); // a key column that was not selected
            break;
        }
        d.keyColumns.append(c);
    }
    // Every row records its key now, for the where clause of a later update or delete.
    for (auto& row : d.rows)
        row.key = d.keyOf(row);
    return rs;
}

bool Recordset::eof() const
{
    d_->checkOpen();
    return d_->pos >= d_->visible.size();
}

void Recordset::MoveFirst()
{
    // The save runs before the cursor moves, so a failed save leaves the cursor on the row that
    // failed.
    d_->saveCurrent();
    d_->pos = 0;
}

void Recordset::MoveNext()
{
    // Moving past the end is an error, not a no-op; eof also throws closedError on a closed
    // recordset.
    if (eof())
        throw noCurrentRecord();
    d_->saveCurrent();
    ++d_->pos;
}

int Recordset::RecordCount() const
{
    d_->checkOpen();
    int n = 0;
    // Rows deleted while visible stay in the list, so they are skipped when counting.
    for (int i : d_->visible)
        if (!d_->rows[i].deleted)
            ++n;
    return n;
}

int Recordset::AbsolutePosition() const
{
    if (eof())
        return 0;
    return d_->pos + 1;
}

bool Recordset::hasField(const QString& name) const
{
    return d_->find(name) >= 0;
}

QVariant Recordset::field(const QString& name) const
{
    const int c = d_->column(name);
    const Impl::Row* row = d_->current();
    if (!row)
        throw noCurrentRecord();
    return row->values[c];
}

void Recordset::setField(const QString& name, const QVariant& value)
{
    // The column is resolved first, so an unknown name throws itemNotFound even on a read-only
    // recordset.
    const int c = d_->column(name);
    if (!d_->connection)
        throw notUpdatable();
    Impl::Row* row = d_->current();
    if (!row)
        throw noCurrentRecord();
    // The values as read are kept only at the first change to a clean row, so after several
    // assignments CancelUpdate still goes back to the originals.
    if (!row->dirty())
        row->before = row->values;
    row->values[c] = value;
    if (row->changed.isEmpty())
        row->changed.fill(false, d_->columns.size());
    row->changed[c] = true;
}

void Recordset::Filter(const QString& expression)
{
    d_->checkOpen();
    // Parsing comes first, so an unreadable expression throws before the pending row is saved or
    // the view changes.
    const RecordsetFilter filter = RecordsetFilter::parse(expression, d_->columns);
    d_->saveCurrent();
    d_->showAll();
    if (filter.isEmpty())
        return;
    QVector<int> shown;
    for (int i : d_->visible)
        if (filter.matches(d_->rows[i].values))
            shown.append(i);
    d_->visible = shown;
}

void Recordset::AddNew()
{
    d_->checkOpen();
    if (!d_->connection)
        throw notUpdatable();
    d_->saveCurrent();
    Impl::Row row;
    // All fields start as invalid QVariants; only those set afterwards go into the insert.
    row.values.resize(d_->columns.size());
    row.isNew = true;
    d_->rows.append(std::move(row));
    // The new row is added to the visible list whatever the filter, and the cursor moves onto it.
    d_->visible.append(d_->rows.size() - 1);
    d_->pos = d_->visible.size() - 1;
}

void Recordset::Update()
{
    if (!d_->connection)
        throw notUpdatable();
    Impl::Row* row = d_->current();
    if (!row)
        throw noCurrentRecord();
    d_->save(*row);
}

void Recordset::CancelUpdate()
{
    Impl::Row* row = d_->current();
    if (!row || !row->dirty())
        return;
    // An unsaved new row is only flagged deleted: no statement runs, and it stays in the list as a
    // row that cannot be current.
    if (row->isNew) {
        row->deleted = true;
        return;
    }
    row->values = row->before;
    row->before.clear();
    row->changed.clear();
}

void Recordset::Delete()
{
    if (!d_->connection)
        throw notUpdatable();
    Impl::Row* row = d_->current();
    if (!row)
        throw noCurrentRecord();
    // A new row that was never stored needs no statement; a stored row is deleted by its saved
    // key.
    if (!row->isNew) {
        if (d_->keyColumns.isEmpty())
            throw noKey();
        QVariantList values;
        d_->appendKey(values, *row);
        const QString sql = QLatin1String("delete from ") + d_->table + QLatin1String(" where ") +
                            d_->keyCondition();
        if (sqlExecute(*d_->connection, sql, values) == 0)
            throw rowNotFound();
    }
    row->deleted = true;
}

void Recordset::Close()
{
    // Any later call that goes through checkOpen throws closedError.
    d_->open = false;
    d_->rows.clear();
    d_->visible.clear();
}

bool Recordset::isOpen() const
{
    return d_->open;
}

const QStringList& Recordset::columns() const
{
    return d_->columns;
}

} // namespace ovhl7
