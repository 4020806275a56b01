#pragma once

#include "db/Connection.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace ovhl7 {

// The tables of the reference abstracting database, written once for SQLite
// and PostgreSQL. Conventions:
// - Names are unquoted, so PostgreSQL folds them to lower case; every
//   caller reads columns by name ignoring case.
// - Dates and times are bound as the texts of the message keys
//   ("YYYY-MM-DD", "HH:MM"); SQLite keeps those texts, PostgreSQL converts
//   them to date and time. GetDateString/GetTimeString read both back.
// - Flags are one character, "Y" or "N".
// - Abstract side tables key on AbstractID (plus their occurrence column),
//   so that rows saved through an updatable recordset are found again by key.
namespace ReferenceTables {

constexpr int Version = 2;

// CREATE statements in dependency order, for the given backend.
QStringList statements(Backend backend);

// Indexes added after files were first made with the schema: part of
// statements(), and safe to run again on a file that has them.
QStringList laterIndexes();

// Every table the schema creates, as named in the statements.
QStringList tableNames();

// The settings and code tables (lower case) that a site changes rarely, if
// ever, and every message reads: on PostgreSQL their versions are kept (see
// TableVersions), so that a connection reads them again only after a change.
QList<QByteArray> versionedTables();

} // namespace ReferenceTables
} // namespace ovhl7
