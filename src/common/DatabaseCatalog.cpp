/*
 * Answers the configuration dialog's two questions: which databases a server offers, and whether a
 * chosen one opens. Both go through programVdb with the program's login, using settings whose
 * server is replaced by the one being asked about. For SQLite the answer comes from the *.sqlite
 * files in the program folder, and no connection is made to list them. PostgreSQL and SQL Server
 * are asked through their own catalogue, reached by connecting to the system database each server
 * has.
 */
#include "common/DatabaseCatalog.h"

#include "common/BackendChoice.h"
#include "common/DatabaseSetup.h"
#include "db/Connection.h"
#include "db/OvError.h"
#include "db/Sql.h"

#include <QDir>
#include <QFileInfo>

namespace ovhl7 {

namespace {

// Works on a copy with only SQLServer replaced, so the caller's settings are left unchanged.
Settings onServer(const Settings& settings, const QString& server)
{
    Settings s = settings;
    s.SQLServer = server;
    return s;
}

} // namespace

QStringList serverDatabases(const QString& home, const Settings& settings, const QString& server)
{
    const Backend backend = backendFor(settings);
    QStringList names;
    // The folder listing is sorted by name, and completeBaseName keeps inner dots: "a.b.sqlite"
    // gives "a.b".
    if (backend == Backend::SQLite) {
        for (const QFileInfo& f :
             QDir(home).entryInfoList({QStringLiteral("*.sqlite")}, QDir::Files, QDir::Name))
            names << f.completeBaseName();
        return names;
    }
    // The server's own catalogue, reached through a database every server has.
    const bool postgres = backend == Backend::PostgreSQL;
    vdb v = programVdb(home, onServer(settings, server),
                       postgres ? QStringLiteral("postgres") : QStringLiteral("master"), {});
    Connection c;
    // A connection that cannot be opened becomes an OvError carrying the driver's last error as
    // its reason.
    if (!v.Connected(c))
        throw Errors::connectFailed(v.lastError());
    const ResultSet rows = sqlSelect(
        c, postgres ? QStringLiteral("select datname from pg_database where datallowconn and "
                                     "not datistemplate order by datname")
                    : QStringLiteral("select name from sys.databases order by name"));
    for (const auto& r : rows.rows)
        names << r.value(0).toString();
    return names;
}

bool databaseOpens(const QString& home, const Settings& settings, const QString& server,
                   const QString& database, QString* whyNot)
{
    try {
        vdb v = programVdb(home, onServer(settings, server), database, {});
        // A database file the program creates on first use is as good as
        // one that exists; opening it here would leave it without schema.
        if (backendFor(settings) == Backend::SQLite && !QFileInfo::exists(v.sqliteFile()))
            return true;
        // Connected reports failure by returning false; programVdb's own OvError, such as for an
        // unknown provider, lands in the catch instead.
        Connection c;
        if (v.Connected(c))
            return true;
        // whyNot is optional, and a null pointer only skips the reason.
        if (whyNot)
            *whyNot = v.lastError();
    } catch (const OvError& e) {
        if (whyNot)
            *whyNot = e.description();
    }
    return false;
}

} // namespace ovhl7
