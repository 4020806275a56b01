/*
 * Holds the connection settings and opens a Connection against one of three backends. Connected
 * clears the last error, closes the connection, then picks openSqlite, openPostgres or
 * openSqlServer from backend_. Each of these builds an engine, attaches it to the connection with
 * the schema's procedures, and runs the schema's prepare hook when one is set. Any exception
 * thrown along the way is caught in Connected and turned into lastError_ text, and the connection
 * is closed again. connectionString only assembles the text properties and is not used to open
 * anything here.
 */
#include "db/vdb.h"

#include "db/FolderPath.h"
#include "db/OdbcConnectionString.h"
#include "db/OvError.h"
#include "db/QtSqlEngine.h"
#include "db/SqliteEngine.h"

#include <QFileInfo>

namespace ovhl7 {

QString vdb::connectionString() const
{
    // Each value is appended as it stands, with no quoting or escaping, in this fixed key order,
    // and the string ends with a trailing ';'.
    return QStringLiteral("Provider=") + provider_ + QStringLiteral(";Persist Security Info=") +
           psi_ + QStringLiteral(";User ID=") + userName_ + QStringLiteral(";Password=") + passwd_ +
           QStringLiteral(";Initial Catalog=") + dataBase_ + QStringLiteral(";Data Source=") +
           server_ + QLatin1Char(';');
}

QString vdb::sqliteFile() const
{
    // The database name plus ".sqlite" inside the program folder: for example, DataBase "ward"
    // gives ward.sqlite in home_.
    return pathInFolder(home_, dataBase_ + QStringLiteral(".sqlite"));
}

bool vdb::Connected(Connection& connection)
{
    // Cleared first so that a successful call leaves lastError() empty instead of reporting a
    // reason left over from an earlier failure.
    lastError_.clear();
    try {
        // Closing before reopening lets the same Connection be opened again by repeated calls,
        // each with the current settings.
        connection.close();
        switch (backend_) {
        case Backend::SQLite:
            openSqlite(connection);
            break;
        case Backend::PostgreSQL:
            openPostgres(connection);
            break;
        case Backend::SqlServer:
            openSqlServer(connection);
            break;
        }
        return true;
    } catch (const std::exception& e) {
        lastError_ = Errors::from(e).description();
    } catch (...) {
        lastError_ = QStringLiteral("Unknown failure while connecting.");
    }
    // Closed again so that a failure after the engine was attached, for example in the schema or
    // prepare hooks, does not leave the connection open.
    connection.close();
    return false;
}

void vdb::openSqlite(Connection& connection)
{
    // An empty or blank name, or one with a slash or backslash, would not name a file directly
    // inside the program folder, so it is refused before any file is opened.
    if (dataBase_.trimmed().isEmpty() || dataBase_.contains(QLatin1Char('/')) ||
        dataBase_.contains(QLatin1Char('\\')))
        throw OvError(ErrorNumbers::ConnectFailed,
                      QStringLiteral("'%1' is not a database name.").arg(dataBase_));
    if (home_.isEmpty() || !QFileInfo(home_).isDir())
        throw OvError(ErrorNumbers::ConnectFailed,
                      QStringLiteral("The program folder '%1' does not exist.").arg(home_));

    // A file locked by another program is waited for as long as a command
    // may run, as a server would wait for its lock.
    auto engine = std::make_unique<SqliteEngine>();
    // commandTimeout is multiplied by 1000 for the engine's lock wait; for example, 30 becomes
    // 30000.
    engine->open(sqliteFile(), connection.commandTimeout() * 1000);
    connection.attach(std::move(engine), schema_.procedures);

    // A new file (or one left empty) gets the schema; a file with tables of
    // its own is never touched.
    const bool present =
        schema_.hasSchema ? schema_.hasSchema(connection) : !connection.tables().isEmpty();
    // Checking tables() again keeps create from running on a file whose hasSchema check failed but
    // which already holds tables of its own.
    if (!present && schema_.create && connection.tables().isEmpty())
        schema_.create(connection);
    if (schema_.prepare)
        schema_.prepare(connection);
}

void vdb::openPostgres(Connection& connection)
{
    QString host = server_.trimmed();
    // Stays -1 when the server text carries no port.
    int port = -1;
    // host:port, [v6-address]:port or a bare host.
    const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
    // A port is split off only when there is exactly one colon, or the text starts with '['. For
    // example, "db:5433" gives host "db" and port 5433, and "[::1]:5432" gives "[::1]" and 5432. A
    // bare "::1" has several colons, so it is kept whole as the host.
    if (colon > 0 && (host.count(QLatin1Char(':')) == 1 || host.startsWith(QLatin1Char('[')))) {
        bool ok = false;
        port = host.mid(colon + 1).toInt(&ok);
        // A non-numeric or empty port, as in "db:", is a ConnectFailed error rather than a silent
        // default.
        if (!ok)
            throw OvError(ErrorNumbers::ConnectFailed,
                          QStringLiteral("'%1' is not a host:port.").arg(server_));
        host = host.left(colon);
    }
    // Brackets are removed only after the port is split off, so "[::1]" reaches the engine as
    // "::1".
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);

    QtSqlEngine::Server server;
    server.host = host;
    server.port = port;
    server.database = dataBase_;
    server.user = userName_;
    server.password = passwd_;
    server.options = QStringLiteral("connect_timeout=15;application_name=OVHL7");
    auto engine = std::make_unique<QtSqlEngine>(Backend::PostgreSQL, QStringLiteral("QPSQL"));
    engine->open(server);
    connection.attach(std::move(engine), schema_.procedures);
    if (schema_.prepare)
        schema_.prepare(connection);
}

QString vdb::odbcConnectionString() const
{
    return ovhl7::odbcConnectionString(odbcDriver_, server_, dataBase_, userName_, passwd_);
}

void vdb::openSqlServer(Connection& connection)
{
    QtSqlEngine::Server server;
    server.database = odbcConnectionString(); // QODBC takes the whole string as the name
    // Passed as a driver option so that an unreachable server fails after a bounded login wait
    // instead of blocking the open.
    server.options = QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=15");
    auto engine = std::make_unique<QtSqlEngine>(Backend::SqlServer, QStringLiteral("QODBC"));
    engine->open(server);
    connection.attach(std::move(engine), schema_.procedures);
    if (schema_.prepare)
        schema_.prepare(connection);
}

} // namespace ovhl7
