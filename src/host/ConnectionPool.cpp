#include "host/ConnectionPool.h"

#include "common/BackendChoice.h"
#include "common/Connection.h"
#include "common/DatabaseSetup.h"
#include "common/MessageContext.h"
#include "common/OvError.h"

#include <QFileInfo>
#include <sqlite3.h>

namespace ovhl7 {

namespace {

// Database1 and Database2 (test mode or routing) at most.
constexpr std::size_t MaxKept = 2;

// What a kept connection was opened for: another folder, backend or
// database (the settings changed) needs a connection of its own.
QString keyOf(const MessageContext& ctx, const QString& database)
{
    const Settings& s = ctx.session.settings;
    return ctx.session.home() + u'\n' + s.Provider + u'\n' + s.SQLServer + u'\n' + database;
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

std::unique_ptr<Connection> ConnectionPool::open(MessageContext& ctx, const QString& database)
{
    const QString key = keyOf(ctx, database);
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
    try {
        vdb settings = databaseVdb(ctx.session.home(), ctx.session.settings, database);
        if (settings.Connected(*connection))
            return connection;
    } catch (const OvError&) {
        // An unknown provider: not opened, like any other failure.
    }
    return nullptr;
}

void ConnectionPool::release(MessageContext& ctx, const QString& database,
                             std::unique_ptr<Connection> connection, bool reusable)
{
    if (!connection || !reusable || !connection->isOpen() ||
        connection->backend() != Backend::SQLite || !atRest(*connection))
        return; // closed by its destructor
    QString file;
    try {
        file = databaseVdb(ctx.session.home(), ctx.session.settings, database).sqliteFile();
    } catch (const OvError&) {
        return;
    }
    kept_.push_back({keyOf(ctx, database), file, std::move(connection)});
    if (kept_.size() > MaxKept)
        kept_.erase(kept_.begin());
}

void ConnectionPool::clear()
{
    kept_.clear();
}

} // namespace ovhl7
