#include "db/ConnectionPool.h"

#include "db/Connection.h"
#include "db/OvError.h"
#include "db/Sql.h"
#include "db/vdb.h"

#include <QFileInfo>

namespace ovhl7 {

namespace {

// Database1 and Database2 (test mode or routing) at most.
constexpr std::size_t MaxKept = 2;

// What a kept connection was opened for: another folder, backend or
// database (the settings changed) needs a connection of its own.
QString keyOf(const vdb& settings)
{
    return settings.home() + u'\n' + QString::number(int(settings.backend())) + u'\n' +
           settings.Server() + u'\n' + settings.DataBase() + u'\n' + settings.UserName();
}

// A kept server connection may have been closed by the server (restarted,
// the session ended, the network cut) while it waited: one round trip tells.
bool stillAnswers(Connection& connection)
{
    if (connection.backend() == Backend::SQLite)
        return true;
    try {
        sqlScalar(connection, QStringLiteral("select 1"));
        return true;
    } catch (const OvError&) {
        return false;
    }
}

} // namespace

ConnectionPool::ConnectionPool() = default;
ConnectionPool::~ConnectionPool() = default;

std::unique_ptr<Connection> ConnectionPool::open(vdb& settings)
{
    const QString key = keyOf(settings);
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
        if (it->key != key)
            continue;
        Kept kept = std::move(*it);
        kept_.erase(it);
        // A file removed meanwhile is made again by a new open, as it would
        // have been without the pool; a server connection that no longer
        // answers is opened again, once.
        if (kept.connection->isOpen() && (kept.file.isEmpty() || QFileInfo::exists(kept.file)) &&
            stillAnswers(*kept.connection))
            return std::move(kept.connection);
        break;
    }
    auto connection = std::make_unique<Connection>();
    if (settings.Connected(*connection))
        return connection;
    return nullptr;
}

void ConnectionPool::release(const vdb& settings, std::unique_ptr<Connection> connection,
                             bool reusable)
{
    if (!connection || !reusable || !connection->isOpen() ||
        connection->backend() == Backend::SqlServer || !connection->atRest())
        return; // closed by its destructor
    const QString file =
        connection->backend() == Backend::SQLite ? settings.sqliteFile() : QString();
    kept_.push_back({keyOf(settings), file, std::move(connection)});
    if (kept_.size() > MaxKept)
        kept_.erase(kept_.begin());
}

void ConnectionPool::clear()
{
    kept_.clear();
}

} // namespace ovhl7
