#pragma once

#include <QString>

namespace ovhl7 {

// The ODBC connection string for a SQL Server database.
//
// server is what a site writes as SQLServer: "host", "host,port",
// "host:port" or "host\instance" (a named instance, found through the SQL
// Server Browser). driver is the ODBC driver's name as unixODBC knows it;
// empty means FreeTDS. FreeTDS (and drivers of the common SERVER/PORT form)
// take the port as a key of its own, Microsoft's drivers after the host
// ("host,port"); FreeTDS is also told the TDS version of SQL Server 2008 and
// later.
//
// Values are put in braces when they hold characters that would end or
// change a key (";", "{", "}", "=", or blanks at either end), so that no
// value can add a key of its own.
QString odbcConnectionString(const QString& driver, const QString& server, const QString& database,
                             const QString& user, const QString& password);

} // namespace ovhl7
