#pragma once

#include "db/Connection.h"
#include "db/ResultSet.h"
#include "db/Sql.h"
#include "db/SqlEngine.h"
#include "db/TableCache.h"

#include <QList>
#include <any>

namespace ovhl7 {

// The value load() works out from the given tables (lower-case names) of
// the connection, kept by the connection and loaded again only when one of
// those tables may have changed. Where the engine cannot tell, every call
// loads. load must read nothing but those tables.
template <typename T, typename Load>
T cached(Connection& connection, const QByteArray& key, const QList<QByteArray>& tables,
         Load&& load)
{
    const std::optional<quint64> stamp = connection.engine().changeStamp(tables);
    if (!stamp)
        return load();
    TableCache& cache = connection.cache();
    if (const std::any* kept = cache.find(key, *stamp))
        return std::any_cast<const T&>(*kept);
    T value = load();
    cache.put(key, *stamp, value);
    return value;
}

// The rows of a query without values that reads only the given tables, kept
// like cached(): for a site's small set-up tables, read whole and searched
// by the caller, instead of a statement for every message.
inline ResultSet cachedSelect(Connection& connection, const QList<QByteArray>& tables,
                              const QString& sql)
{
    return cached<ResultSet>(connection, sql.toUtf8(), tables,
                             [&] { return sqlSelect(connection, sql); });
}

} // namespace ovhl7
