#pragma once

#include "db/Connection.h"
#include "db/EmbeddedSchema.h"

#include <QString>

namespace ovhl7 {

// Connection settings: the text properties of the connection string, plus
// where the database lives on this machine (backend, program folder, schema).
//
// Backends:
// - SQLite: DataBase names the file <home>/<DataBase>.sqlite. A missing (or
//   empty) file is created with the schema on the first open; later opens
//   reuse it. Server, UserName and Passwd are not used.
// - PostgreSQL: Server is the host, optionally host:port; DataBase the
//   database; UserName and Passwd the role. The schema is not created here
//   (see initDatabases).
// - SQL Server: through ODBC (FreeTDS unless odbcDriver names another);
//   Server is host, host,port, host:port or host\instance. The procedures
//   are the database's own.
class vdb
{
  public:
    const QString& Provider() const { return provider_; }
    void setProvider(const QString& v) { provider_ = v; }
    const QString& PSI() const { return psi_; }
    void setPSI(const QString& v) { psi_ = v; }
    const QString& UserName() const { return userName_; }
    void setUserName(const QString& v) { userName_ = v; }
    const QString& Passwd() const { return passwd_; }
    void setPasswd(const QString& v) { passwd_ = v; }
    const QString& DataBase() const { return dataBase_; }
    void setDataBase(const QString& v) { dataBase_ = v; }
    const QString& Server() const { return server_; }
    void setServer(const QString& v) { server_ = v; }

    // "Provider=...;Persist Security Info=...;User ID=...;Password=...;
    // Initial Catalog=...;Data Source=...;", values inserted as they are.
    QString connectionString() const;

    Backend backend() const { return backend_; }
    void setBackend(Backend b) { backend_ = b; }
    const QString& home() const { return home_; }
    void setHome(const QString& v) { home_ = v; }
    const EmbeddedSchema& schema() const { return schema_; }
    void setSchema(EmbeddedSchema s) { schema_ = std::move(s); }
    // SQL Server: the ODBC driver (empty: FreeTDS).
    const QString& odbcDriver() const { return odbcDriver_; }
    void setOdbcDriver(const QString& v) { odbcDriver_ = v; }

    // SQL Server: what the ODBC driver is given (see odbcConnectionString).
    QString odbcConnectionString() const;

    // The SQLite file that DataBase names in the program folder.
    QString sqliteFile() const;

    // Opens connection with these settings, closing it first when it is open.
    // True when it opened; otherwise false, with the reason in lastError().
    // Never throws.
    bool Connected(Connection& connection);
    const QString& lastError() const { return lastError_; }

  private:
    void openSqlite(Connection& connection);
    void openPostgres(Connection& connection);
    void openSqlServer(Connection& connection);

    QString provider_ = QStringLiteral("SQLOLEDB");
    QString psi_ = QStringLiteral("False");
    QString userName_ = QStringLiteral("sa");
    QString passwd_;
    QString dataBase_ = QStringLiteral("master");
    QString server_ = QStringLiteral("local");

    Backend backend_ = Backend::SqlServer;
    QString home_;
    EmbeddedSchema schema_;
    QString odbcDriver_;
    QString lastError_;
};

} // namespace ovhl7
