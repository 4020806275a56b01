#include "refdb/DateTimeFunctions.h"

#include "db/Connection.h"
#include "db/OvError.h"
#include "db/Sql.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <sqlite3.h>

namespace ovhl7::DateTimeFunctions {

namespace {
const QRegularExpression& datePrefix()
{
    static const QRegularExpression re(
        QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})(?:[ T](\\d{2}:\\d{2}))?"));
    return re;
}
const QRegularExpression& timeOnly()
{
    static const QRegularExpression re(QStringLiteral("^(\\d{2}:\\d{2})(?::\\d{2}(?:\\.\\d+)?)?$"));
    return re;
}

void resultText(sqlite3_context* ctx, const QString& s)
{
    if (s.isNull()) {
        sqlite3_result_null(ctx);
        return;
    }
    const QByteArray utf8 = s.toUtf8();
    sqlite3_result_text(ctx, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

QString argText(sqlite3_value* v)
{
    if (sqlite3_value_type(v) == SQLITE_NULL)
        return {};
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return p ? QString::fromUtf8(p, sqlite3_value_bytes(v)) : QString();
}

void sqliteDateString(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    resultText(ctx, dateString(argText(argv[0])));
}

void sqliteTimeString(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    resultText(ctx, timeString(argText(argv[0])));
}
} // namespace

QString dateString(const QString& stored)
{
    const auto m = datePrefix().match(stored);
    return m.hasMatch() ? m.captured(1) : QString();
}

QString timeString(const QString& stored)
{
    auto m = datePrefix().match(stored);
    if (m.hasMatch())
        return m.captured(2).isEmpty() ? QString() : m.captured(2);
    m = timeOnly().match(stored);
    return m.hasMatch() ? m.captured(1) : QString();
}

void registerOnSqlite(Connection& connection)
{
    const QVariant handle = connection.database().driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw OvError(ErrorNumbers::Generic, QStringLiteral("The connection has no SQLite handle."),
                      "GetDateString");
    sqlite3* db = *static_cast<sqlite3* const*>(handle.constData());
    if (!db)
        throw OvError(ErrorNumbers::Generic, QStringLiteral("The SQLite connection is not open."),
                      "GetDateString");
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    if (sqlite3_create_function_v2(db, "GetDateString", 1, flags, nullptr, sqliteDateString,
                                   nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_create_function_v2(db, "GetTimeString", 1, flags, nullptr, sqliteTimeString,
                                   nullptr, nullptr, nullptr) != SQLITE_OK)
        throw OvError(ErrorNumbers::CommandFailed, QString::fromUtf8(sqlite3_errmsg(db)),
                      "GetDateString");
}

QStringList postgresDdl()
{
    // One function per argument type; the text overloads follow the SQLite
    // rules so that both engines read the same stored texts alike.
    return {
        QStringLiteral("CREATE FUNCTION GetDateString(d date) RETURNS varchar AS "
                       "$$ SELECT to_char(d, 'YYYY-MM-DD') $$ LANGUAGE sql IMMUTABLE STRICT"),
        QStringLiteral("CREATE FUNCTION GetDateString(d timestamp) RETURNS varchar AS "
                       "$$ SELECT to_char(d, 'YYYY-MM-DD') $$ LANGUAGE sql IMMUTABLE STRICT"),
        QStringLiteral("CREATE FUNCTION GetDateString(d text) RETURNS varchar AS "
                       "$$ SELECT substring(d from '^(\\d{4}-\\d{2}-\\d{2})') $$ "
                       "LANGUAGE sql IMMUTABLE STRICT"),
        QStringLiteral("CREATE FUNCTION GetTimeString(t time) RETURNS varchar AS "
                       "$$ SELECT to_char(t, 'HH24:MI') $$ LANGUAGE sql IMMUTABLE STRICT"),
        QStringLiteral("CREATE FUNCTION GetTimeString(t timestamp) RETURNS varchar AS "
                       "$$ SELECT to_char(t, 'HH24:MI') $$ LANGUAGE sql IMMUTABLE STRICT"),
        QStringLiteral("CREATE FUNCTION GetTimeString(t text) RETURNS varchar AS "
                       "$$ SELECT CASE WHEN t ~ '^\\d{4}-\\d{2}-\\d{2}' "
                       "THEN substring(t from '^\\d{4}-\\d{2}-\\d{2}[ T](\\d{2}:\\d{2})') "
                       "ELSE substring(t from '^(\\d{2}:\\d{2})(:\\d{2}(\\.\\d+)?)?$') END $$ "
                       "LANGUAGE sql IMMUTABLE STRICT"),
    };
}

} // namespace ovhl7::DateTimeFunctions
