#pragma once

#include "common/EmbeddedSchema.h"
#include "common/Settings.h"
#include "common/vdb.h"

#include <QString>
#include <QStringList>

namespace ovhl7 {

// How the program reaches its databases: programVdb with the reference
// abstracting database as the embedded schema. (This and the two-argument
// initDatabases live in ReferenceSchema.cpp, so that code that brings a
// schema of its own, the tests, does not link the reference database.)
vdb databaseVdb(const QString& home, const Settings& settings, const QString& database);

// Creates the reference schema and demo site data in Database1 and, when
// configured, Database2 (ovhl7 --init-db): on SQLite the files in the
// program folder, on PostgreSQL the existing, empty databases on SQLServer.
// A database that already holds the schema is left as it is. Returns one
// line per database saying what was done; throws OvError when a database
// cannot be reached, is not empty, or the backend has no embedded schema.
QStringList initDatabases(const QString& home, const Settings& settings);
QStringList initDatabases(const QString& home, const Settings& settings,
                          const EmbeddedSchema& schema);

} // namespace ovhl7
