#pragma once

#include "db/Backend.h"
#include "db/TableCache.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>
#include <memory>

namespace ovhl7 {

class ProcedureRegistry;
class SqlEngine;

// One open database connection (the shared connection of a message, or a
// test connection). Procedures of the embedded backends run on it through
// the registry; on SQL Server they are the database's own.
//
// The engine that talks to the database is chosen once, when the
// connection is opened (see vdb), and is the database layer's own business.
// Besides it the connection keeps the command time-out, the deadline of the
// running command and the nesting of Transaction objects.
class Connection
{
  public:
    static constexpr int DefaultCommandTimeout = 300; // seconds

    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool isOpen() const;
    void close();

    Backend backend() const { return backend_; }
    const ProcedureRegistry* procedures() const { return procedures_; }

    // Takes over an opened engine; the connection is then open.
    void attach(std::unique_ptr<SqlEngine> engine, const ProcedureRegistry* procedures);

    // The engine of the open connection; throws OvError (the closed
    // connection) when there is none. For the database layer.
    SqlEngine& engine();

    // Seconds a command may run before it fails with ErrorNumbers::CommandTimeout.
    // Kept when the connection is reopened. 0 means no limit.
    int commandTimeout() const { return commandTimeout_; }
    void setCommandTimeout(int seconds) { commandTimeout_ = seconds; }

    bool deadlineArmed() const { return armed_; }
    bool deadlineExpired() const;

    // Arms the deadline for the outermost piece of work only: SQL run by a
    // procedure shares the time of the call that runs it. Throws OvError
    // when the engine cannot set the limit.
    class Deadline
    {
      public:
        explicit Deadline(Connection& c) : c_(c), owner_(!c.deadlineArmed())
        {
            if (owner_)
                c_.armDeadline();
        }
        ~Deadline()
        {
            if (owner_)
                c_.armed_ = false;
        }
        Deadline(const Deadline&) = delete;
        Deadline& operator=(const Deadline&) = delete;

      private:
        Connection& c_;
        bool owner_;
    };

    // The database's catalogue: its tables, a table's primary key columns in
    // key order, a name quoted for SQL text.
    QStringList tables();
    QStringList primaryKey(const QString& table);
    QString quoteIdentifier(const QString& name);

    // A SQL function of one text argument (SQLite only).
    void createFunction(const QByteArray& name, QString (*function)(const QString&));

    // Open, no transaction open and no statement part-way through its rows.
    bool atRest() const;

    // Values worked out from this connection's tables (see db/Cached.h);
    // emptied when the connection closes.
    TableCache& cache() { return cache_; }

  private:
    friend class Transaction;

    void armDeadline();

    std::unique_ptr<SqlEngine> engine_;
    Backend backend_ = Backend::SQLite;
    const ProcedureRegistry* procedures_ = nullptr;

    int commandTimeout_ = DefaultCommandTimeout;
    bool armed_ = false;
    QDeadlineTimer deadline_;
    int transactionDepth_ = 0; // Transaction objects open on this connection
    TableCache cache_;
};

} // namespace ovhl7
