#include "db/SqliteSql.h"

#include "db/Connection.h"
#include "db/DatabaseError.h"

#include <QDateTime>
#include <QUuid>
#include <algorithm>
#include <sqlite3.h>

namespace ovhl7 {

namespace {

// Null as Qt's SQL layer sees a bound value: also a null text, byte array,
// date or an invalid time or date and time.
bool isNullValue(const QVariant& v)
{
    if (v.isNull())
        return true;
    switch (v.typeId()) {
    case QMetaType::QString:
        return static_cast<const QString*>(v.constData())->isNull();
    case QMetaType::QByteArray:
        return static_cast<const QByteArray*>(v.constData())->isNull();
    case QMetaType::QDateTime:
        return !static_cast<const QDateTime*>(v.constData())->isValid();
    case QMetaType::QDate:
        return static_cast<const QDate*>(v.constData())->isNull();
    case QMetaType::QTime:
        return !static_cast<const QTime*>(v.constData())->isValid();
    case QMetaType::QUuid:
        return static_cast<const QUuid*>(v.constData())->isNull();
    default:
        return false;
    }
}

// SQLITE_STATIC only for what outlives the statement's run (the caller's
// values); it is bound afresh before every run.
int bindText16(sqlite3_stmt* st, int index, const QString& s,
               sqlite3_destructor_type lifetime = SQLITE_TRANSIENT)
{
    return sqlite3_bind_text16(st, index, s.utf16(), int(s.size() * sizeof(QChar)), lifetime);
}

// The driver's conversions of a bound value.
int bindValue(sqlite3_stmt* st, int index, const QVariant& v)
{
    if (isNullValue(v))
        return sqlite3_bind_null(st, index);
    switch (v.typeId()) {
    case QMetaType::QByteArray: {
        const auto* ba = static_cast<const QByteArray*>(v.constData());
        return sqlite3_bind_blob(st, index, ba->constData(), int(ba->size()), SQLITE_STATIC);
    }
    case QMetaType::Int:
    case QMetaType::Bool:
        return sqlite3_bind_int(st, index, v.toInt());
    case QMetaType::Double:
        return sqlite3_bind_double(st, index, v.toDouble());
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return sqlite3_bind_int64(st, index, v.toLongLong());
    case QMetaType::QDateTime:
        return bindText16(st, index, v.toDateTime().toString(Qt::ISODateWithMs));
    case QMetaType::QTime:
        return bindText16(st, index, v.toTime().toString(u"hh:mm:ss.zzz"));
    case QMetaType::QString:
        return bindText16(st, index, *static_cast<const QString*>(v.constData()), SQLITE_STATIC);
    default:
        return bindText16(st, index, v.toString());
    }
}

// The driver's conversions of a column of the current row.
QVariant columnValue(sqlite3_stmt* st, int column)
{
    switch (sqlite3_column_type(st, column)) {
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(st, column)),
                          sqlite3_column_bytes(st, column));
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(st, column)));
    case SQLITE_FLOAT:
        return sqlite3_column_double(st, column);
    case SQLITE_NULL:
        return QVariant(QMetaType::fromType<QString>());
    default: {
        // Plain ASCII (most values) straight from the stored bytes; anything
        // else through SQLite's own conversion, as the driver reads it.
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
        const int size = sqlite3_column_bytes(st, column);
        if (std::all_of(bytes, bytes + size, [](char c) { return uchar(c) < 0x80; }))
            return QString::fromLatin1(bytes, size);
        const auto* text = static_cast<const QChar*>(sqlite3_column_text16(st, column));
        return QString(text, sqlite3_column_bytes16(st, column) / qsizetype(sizeof(QChar)));
    }
    }
}

// Placeholders other than "?" are named by the driver's own rules.
bool positionalOnly(const QString& sql)
{
    for (QChar c : sql) {
        if (c == u':' || c == u'@' || c == u'$')
            return false;
    }
    return true;
}

// The driver hands SQLite "?" placeholders renamed ":0", ":1", ... (outside
// quotes), which is what unnamed result columns are then called.
QString driverText(const QString& sql)
{
    QString out;
    out.reserve(sql.size() + sql.size() / 4);
    QChar closing;
    int count = 0;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar ch = sql.at(i);
        if (!closing.isNull()) {
            if (ch == closing) {
                if (closing == u']' && i + 1 < sql.size() && sql.at(i + 1) == closing) {
                    ++i;
                    out += ch;
                } else {
                    closing = QChar();
                }
            }
            out += ch;
        } else if (ch == u'?') {
            out += u':' + QString::number(count++);
        } else {
            if (ch == u'\'' || ch == u'"' || ch == u'`')
                closing = ch;
            else if (ch == u'[')
                closing = u']';
            out += ch;
        }
    }
    return out;
}

// Resets the statement on every way out: it stays in the connection's cache.
class Step
{
  public:
    explicit Step(sqlite3_stmt* st) : st_(st) {}
    ~Step() { sqlite3_reset(st_); }
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;

  private:
    sqlite3_stmt* st_;
};

// The prepared and bound statement, or null when the driver is to run it.
sqlite3_stmt* prepared(Connection& connection, const QString& sql, const QVariantList& values)
{
    if (connection.backend() != Backend::SQLite || !connection.isOpen() || !positionalOnly(sql))
        return nullptr;
    sqlite3_stmt* st = nullptr;
    try {
        st = connection.sqliteStatement(sql, &driverText);
    } catch (const OvError&) {
        return nullptr; // the driver reports the refusal in its own words
    }
    if (!st)
        return nullptr;
    if (sqlite3_bind_parameter_count(st) != values.size())
        return nullptr;
    for (int i = 0; i < values.size(); ++i) {
        if (bindValue(st, i + 1, values[i]) != SQLITE_OK) {
            sqlite3_clear_bindings(st);
            return nullptr;
        }
    }
    return st;
}

// SQLite prepares a statement afresh itself when the schema has changed,
// so a failed one stays in the cache.
[[noreturn]] void fail(Connection& connection, int rc)
{
    throw sqliteError(connection, rc);
}

} // namespace

std::optional<ResultSet> sqliteSelect(Connection& connection, const QString& sql,
                                      const QVariantList& values)
{
    sqlite3_stmt* st = prepared(connection, sql, values);
    if (!st)
        return std::nullopt;
    ResultSet result;
    {
        Step step(st);
        const int n = sqlite3_column_count(st);
        result.columns.reserve(n);
        for (int i = 0; i < n; ++i)
            result.columns << QString::fromUtf8(sqlite3_column_name(st, i)).remove(u'"');
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            QVector<QVariant> row(n);
            for (int i = 0; i < n; ++i)
                row[i] = columnValue(st, i);
            result.rows.append(std::move(row));
        }
        if (rc != SQLITE_DONE)
            fail(connection, rc);
    }
    return result;
}

std::optional<int> sqliteExecute(Connection& connection, const QString& sql,
                                 const QVariantList& values)
{
    sqlite3_stmt* st = prepared(connection, sql, values);
    if (!st)
        return std::nullopt;
    Step step(st);
    // As through the driver: one step, rows of a query are not read.
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        fail(connection, rc);
    return sqlite3_changes(connection.sqliteHandle());
}

std::optional<QVariant> sqliteScalar(Connection& connection, const QString& sql,
                                     const QVariantList& values)
{
    sqlite3_stmt* st = prepared(connection, sql, values);
    if (!st)
        return std::nullopt;
    Step step(st);
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW)
        return columnValue(st, 0);
    if (rc != SQLITE_DONE)
        fail(connection, rc);
    return QVariant();
}

} // namespace ovhl7
