/*
 * Maps the INI key Provider, with the SQLServer key as fallback, to a database backend, and maps
 * backends to display names.
 */
#include "common/BackendChoice.h"

#include "db/OvError.h"

namespace ovhl7 {

Backend backendFor(const Settings& settings)
{
    const QString provider = settings.Provider.trimmed();
    // With no Provider, an SQLServer value of "  " counts as empty after trimming and gives
    // SQLite.
    if (provider.isEmpty())
        return settings.SQLServer.trimmed().isEmpty() ? Backend::SQLite : Backend::SqlServer;
    auto is = [&](const char* name) {
        return provider.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };
    if (is("SQLite"))
        return Backend::SQLite;
    if (is("PostgreSQL"))
        return Backend::PostgreSQL;
    if (is("SQLOLEDB") || is("ODBC"))
        return Backend::SqlServer;
    // Any other Provider, for example "xyz", throws with the value as it stands after trimming.
    throw OvError(ErrorNumbers::Generic,
                  QStringLiteral("Unknown Provider '%1' in OVHL7.INI (SQLite, PostgreSQL, "
                                 "SQLOLEDB or ODBC).")
                      .arg(provider));
}

QString backendName(Backend backend)
{
    switch (backend) {
    case Backend::SQLite:
        return QStringLiteral("SQLite");
    case Backend::PostgreSQL:
        return QStringLiteral("PostgreSQL");
    case Backend::SqlServer:
        return QStringLiteral("SQL Server");
    }
    // Reached only for a value outside the enumerators; it gives an empty string.
    return {};
}

} // namespace ovhl7
