#include "db/ConnectionPool.h"

#include "db/Connection.h"
#include "db/vdb.h"

#include <QFileInfo>
#include <sqlite3.h>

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

// Whether the connection is at rest: no transaction open and no statement
// part-way through its rows, so that it holds no snapshot of the database
// that a later message would still read from.
bool atRest(Connection& connection)
{
    if (connection.transactionDepth() != 0)
        return false;
    sqlite3* db = connection.sqliteHandle();
    if (!db || !sqlite3_get_autocommit(db))
        return false;
    for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s)) {
        if (sqlite3_stmt_busy(s))
            return false;
    }
    return true;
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
        // have been without the pool.
        if (kept.connection->isOpen() && QFileInfo::exists(kept.file))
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
        connection->backend() != Backend::SQLite || !atRest(*connection))
        return; // closed by its destructor
    kept_.push_back({keyOf(settings), settings.sqliteFile(), std::move(connection)});
    if (kept_.size() > MaxKept)
        kept_.erase(kept_.begin());
}

void ConnectionPool::clear()
{
    kept_.clear();
}

} // namespace ovhl7
