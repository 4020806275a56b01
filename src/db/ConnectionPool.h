#pragma once

#include <QString>
#include <memory>
#include <vector>

namespace ovhl7 {

class Connection;
class vdb;

// Open connections to the embedded (SQLite) and PostgreSQL databases, kept
// from one message to the next. The import driver still opens its shared
// connection at the start of every message and releases it at the end; with
// a pool, "open" takes the connection the last message released, as ADO's
// connection pooling does for a program that connects per message. Keeping
// it open spares the login and the server's session start (or the file's
// schema being read again and its write-ahead log checkpointed at every
// close), and keeps the connection's prepared statements.
//
// A kept server connection is asked once whether it still answers before it
// is handed out, and opened afresh when not: a message must find its
// database unreachable when it opens its connection (the import driver's
// stop rule), not half-way through. SQL Server connections (ODBC) are not
// kept. A connection that took part in a failed message is not kept.
class ConnectionPool
{
  public:
    ConnectionPool();
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    // An open connection with these settings: a kept one when there is
    // one, else a newly opened one. Null when it cannot be opened, with the
    // reason in settings.lastError().
    std::unique_ptr<Connection> open(vdb& settings);

    // Gives the connection back after a message: kept for the next one when
    // it is an open SQLite or PostgreSQL connection at rest and `reusable`,
    // closed otherwise.
    void release(const vdb& settings, std::unique_ptr<Connection> connection, bool reusable);

    // Closes every kept connection.
    void clear();

    std::size_t size() const { return kept_.size(); }

  private:
    struct Kept
    {
        QString key;
        QString file; // SQLite: the database file
        std::unique_ptr<Connection> connection;
    };
    std::vector<Kept> kept_;
};

} // namespace ovhl7
