#pragma once

#include "common/Settings.h"
#include "db/Connection.h"

#include <QString>

namespace ovhl7 {

// The engine that serves Database1 and Database2, from the INI key Provider:
// "SQLite", "PostgreSQL", or "SQLOLEDB"/"ODBC" for SQL Server (any letter
// case). Without the key: SQLite when SQLServer is empty, SQL Server
// otherwise, so that an existing site's file keeps meaning SQL Server.
// Throws OvError for any other value.
Backend backendFor(const Settings& settings);

// "SQLite", "PostgreSQL", "SQL Server": for messages.
QString backendName(Backend backend);

} // namespace ovhl7
