#pragma once

#include <QString>
#include <QStringList>

namespace ovhl7 {

class Connection;

// The database functions GetDateString and GetTimeString: a stored date or
// time column as the text of the message keys, "YYYY-MM-DD" and "HH:MM", so
// that queries can compare a column with a key. Null gives null.
//
// On SQLite, dates and times are stored as text ("YYYY-MM-DD", "HH:MM",
// optionally with seconds, or both joined by a blank or a "T"); the
// functions live in the connection and are registered on each one. On
// PostgreSQL they are created in the schema for date, time, timestamp and
// text arguments.
namespace DateTimeFunctions {

// The text forms, as the SQLite functions compute them; a null QString when
// the stored text holds no date (or no time).
QString dateString(const QString& stored);
QString timeString(const QString& stored);

// Registers both functions on an open SQLite connection. Throws OvError.
void registerOnSqlite(Connection& connection);

// CREATE FUNCTION statements for PostgreSQL.
QStringList postgresDdl();

} // namespace DateTimeFunctions
} // namespace ovhl7
