/*
 * Builds the vdb connection settings that the rest of the program connects with, and creates the
 * reference schema for --init-db. programVdb fills a vdb from the settings and the fixed login.
 * databaseVdb adds the session's folder and embedded schema. initDatabases walks Database1 and
 * then a distinct Database2, connecting to each, and then either leaves it as it is, creates the
 * schema, or throws.
 */
#include "common/DatabaseSetup.h"

#include "common/BackendChoice.h"
#include "db/OvError.h"

#include <QFileInfo>

namespace ovhl7 {

vdb programVdb(const QString& home, const Settings& settings, const QString& database,
               EmbeddedSchema schema)
{
    vdb v;
    v.setUserName(DatabaseLogin);
    v.setPasswd(DatabasePassword);
    v.setDataBase(database);
    v.setServer(settings.SQLServer);
    v.setBackend(backendFor(settings));
    v.setHome(home);
    v.setOdbcDriver(settings.OdbcDriver);
    v.setSchema(std::move(schema));
    return v;
}

vdb databaseVdb(const Session& session, const QString& database)
{
    // Only this path carries the session's embedded schema; callers of programVdb that pass {}
    // open databases without it.
    return programVdb(session.home(), session.settings, database, session.databaseSchema);
}

QStringList initDatabases(const QString& home, const Settings& settings,
                          const EmbeddedSchema& schema)
{
    const Backend backend = backendFor(settings);
    // Checked before Database1, so a SQL Server site gets this reason even when no database is
    // configured.
    if (backend == Backend::SqlServer)
        throw OvError(ErrorNumbers::Generic,
                      QStringLiteral("The reference database is made for SQLite and PostgreSQL; "
                                     "a SQL Server database is the site's own."));
    if (settings.Database1.trimmed().isEmpty())
        throw OvError(ErrorNumbers::Generic, QStringLiteral("Database1 is not set in OVHL7.INI."));

    QStringList names{settings.Database1};
    // Database2 is skipped when blank or exactly equal to Database1; for example, both set to
    // "ABS" gives a single entry.
    if (!settings.Database2.trimmed().isEmpty() && settings.Database2 != settings.Database1)
        names << settings.Database2;

    QStringList done;
    for (const QString& name : names) {
        vdb v = programVdb(home, settings, name, schema);
        Connection connection;
        if (backend == Backend::SQLite) {
            // Opening creates a missing file with the schema.
            const bool existed = QFileInfo(v.sqliteFile()).size() > 0;
            if (!v.Connected(connection))
                throw OvError(
                    ErrorNumbers::ConnectFailed,
                    QStringLiteral("Fail to connect database: %1 (%2)").arg(name, v.lastError()));
            // Both branches fill %1 with the database name and %2 with the file path.
            done << (existed ? QStringLiteral("%1: %2 already exists, left as it is.")
                             : QStringLiteral("%1: created %2 with the reference schema and "
                                              "demo data."))
                        .arg(name, v.sqliteFile());
            continue;
        }
        if (!v.Connected(connection))
            throw OvError(
                ErrorNumbers::ConnectFailed,
                QStringLiteral("Fail to connect database: %1 (%2)").arg(name, v.lastError()));
        // hasSchema is optional. Checking it before the emptiness test lets a rerun on a database
        // already set up report "left as it is" instead of failing.
        if (schema.hasSchema && schema.hasSchema(connection)) {
            done << QStringLiteral("%1: already holds the reference schema, left as it is.")
                        .arg(name);
            continue;
        }
        // Any table, when no schema is recognised, counts as a site's own data, so nothing is
        // written.
        if (!connection.tables().isEmpty())
            throw OvError(ErrorNumbers::Generic,
                          QStringLiteral("%1 is not empty; the reference schema is only created "
                                         "in an empty database.")
                              .arg(name));
        // create runs before prepare; either may be absent and is then skipped.
        if (schema.create)
            schema.create(connection);
        if (schema.prepare)
            schema.prepare(connection);
        done << QStringLiteral("%1: created the reference schema and demo data.").arg(name);
    }
    return done;
}

} // namespace ovhl7
