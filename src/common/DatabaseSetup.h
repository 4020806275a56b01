#pragma once

#include "common/Session.h"
#include "common/Settings.h"
#include "db/EmbeddedSchema.h"
#include "db/vdb.h"

#include <QString>
#include <QStringList>

namespace ovhl7 {

// The login of every connection that the program opens.
inline const QString DatabaseLogin = QStringLiteral("MYB1104UB0");
inline const QString DatabasePassword = QStringLiteral("P7R2X904518836431QZT");

// The settings every connection of the program uses: the fixed login,
// Server = SQLServer, DataBase = database, the backend of the settings and
// the program folder. Throws OvError for an unknown Provider.
vdb programVdb(const QString& home, const Settings& settings, const QString& database,
               EmbeddedSchema schema);

// How the program reaches its databases: programVdb with the session's
// folder, settings and embedded schema (the reference abstracting database,
// wired in by the program).
vdb databaseVdb(const Session& session, const QString& database);

// Creates the schema and its demo site data in Database1 and, when
// configured, Database2 (ovhl7 --init-db): on SQLite the files in the
// program folder, on PostgreSQL the existing, empty databases on SQLServer.
// A database that already holds the schema is left as it is. Returns one
// line per database saying what was done; throws OvError when a database
// cannot be reached, is not empty, or the backend has no embedded schema.
QStringList initDatabases(const QString& home, const Settings& settings,
                          const EmbeddedSchema& schema);

} // namespace ovhl7
