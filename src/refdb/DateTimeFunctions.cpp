/*
 * Turns stored date and time text into the key forms "YYYY-MM-DD" and "HH:MM" with two regular
 * expressions that are built once. It registers both conversions as SQLite functions on a
 * connection and supplies PostgreSQL DDL whose text overloads use the same patterns. The date
 * pattern is always tried first, so a text that starts with a date yields a time only when one
 * follows that date. Time-only texts fall through to the second pattern.
 */
#include "refdb/DateTimeFunctions.h"

#include "db/Connection.h"
#include "db/OvError.h"
#include "db/Sql.h"

#include <QRegularExpression>

namespace ovhl7::DateTimeFunctions {

namespace {
// Anchored only at the start, so seconds, fractions or zone text after the minutes are ignored;
// group 2 stays empty when no blank or "T" plus HH:MM follows the date.
const QRegularExpression& datePrefix()
{
    static const QRegularExpression re(
        QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})(?:[ T](\\d{2}:\\d{2}))?"));
    return re;
}
// Anchored at both ends: a bare "HH:MM:SS.f" matches with group 1 as its HH:MM, but any trailing
// extra character makes the whole text fail.
const QRegularExpression& timeOnly()
{
    static const QRegularExpression re(QStringLiteral("^(\\d{2}:\\d{2})(?::\\d{2}(?:\\.\\d+)?)?$"));
    return re;
}

} // namespace

QString dateString(const QString& stored)
{
    const auto m = datePrefix().match(stored);
    return m.hasMatch() ? m.captured(1) : QString();
}

QString timeString(const QString& stored)
{
    // A text that starts with a date never falls back to the time-only pattern, so a date alone
    // gives a null string rather than being read as a time.
    auto m = datePrefix().match(stored);
    if (m.hasMatch())
        return m.captured(2).isEmpty() ? QString() : m.captured(2);
    m = timeOnly().match(stored);
    return m.hasMatch() ? m.captured(1) : QString();
}

void registerOnSqlite(Connection& connection)
{
    try {
        // If the first registration throws, the second is not attempted.
        connection.createFunction("GetDateString", &dateString);
        connection.createFunction("GetTimeString", &timeString);
    } catch (const OvError& e) {
        throw OvError(e.number(), e.description(), QStringLiteral("GetDateString"));
    }
}

// STRICT makes PostgreSQL return null for a null argument without running the body, which matches
// the null-gives-null rule.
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
