#pragma once

#include "common/Settings.h"

#include <QString>
#include <QStringList>

namespace ovhl7 {

// What the configuration dialog offers to choose from, for the backend of
// the settings:
// - SQLite: the database files <name>.sqlite in the program folder, by name;
// - PostgreSQL: the databases of the server that accept connections;
// - SQL Server (ODBC): the databases of the server.
// Throws OvError with the driver's reason when the server cannot be asked.
QStringList serverDatabases(const QString& home, const Settings& settings, const QString& server);

// Opens and closes a connection to database on server with the program's
// login; false with the reason in whyNot when it cannot be opened. A
// SQLite file that does not exist yet counts as opening: the program creates
// it on first use.
bool databaseOpens(const QString& home, const Settings& settings, const QString& server,
                   const QString& database, QString* whyNot);

} // namespace ovhl7
