#pragma once

#include <QDeadlineTimer>
#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <memory>

class QSqlQuery;
struct sqlite3;
struct sqlite3_stmt;

namespace ovhl7 {

class ProcedureRegistry;
class WalCheckpointer;

// Which engine serves the abstracting database.
enum class Backend
{
    SQLite,
    PostgreSQL,
    SqlServer
};

// One open database connection (the shared connection of a message, or a
// test connection). Procedures of the embedded backends run on it through
// the registry; on SQL Server they are the database's own.
//
// Besides the database it keeps what belongs to one connection: the command
// time-out, the transaction nesting (see Transaction), the deadline of the
// running command and a cache of prepared statements.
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
    QSqlDatabase& database() { return db_; }
    const ProcedureRegistry* procedures() const { return procedures_; }

    // A name for QSqlDatabase::addDatabase that no other connection uses.
    const QString& uniqueName() const { return name_; }

    // Takes over an opened (or to be opened) database made under uniqueName().
    void attach(QSqlDatabase db, Backend backend, const ProcedureRegistry* procedures);

    // Seconds a command may run before it fails with ErrorNumbers::CommandTimeout.
    // Kept when the connection is reopened. 0 means no limit.
    int commandTimeout() const { return commandTimeout_; }
    void setCommandTimeout(int seconds) { commandTimeout_ = seconds; }

    // The deadline of the running command. While armed, SQLite statements are
    // interrupted once it has passed and PostgreSQL statements carry the
    // matching statement_timeout. Throws OvError when the limit cannot be set.
    void armDeadline();
    void disarmDeadline();
    bool deadlineArmed() const { return armed_; }
    bool deadlineExpired() const;

    // Arms the deadline for the outermost piece of work only: SQL run by a
    // procedure shares the time of the call that runs it.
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
                c_.disarmDeadline();
        }
        Deadline(const Deadline&) = delete;
        Deadline& operator=(const Deadline&) = delete;

      private:
        Connection& c_;
        bool owner_;
    };

    // The SQLite handle under the driver (e.g. to register SQL functions);
    // null on other backends or when closed.
    sqlite3* sqliteHandle() const;

    // A rolled-back transaction may have undone session settings.
    void rolledBack() { appliedStatementTimeout_ = -1; }

    // A prepared statement for sql, kept for the life of the open database
    // (the caller's reference keeps it alive should the cache drop it).
    // Throws OvError when the database refuses to prepare it.
    std::shared_ptr<QSqlQuery> statement(const QString& sql);
    void forgetStatement(const QString& sql);

    // The same on the SQLite handle itself, for the hot paths that bind many
    // rows (no placeholder names, UTF-8 text). Kept until the database is
    // closed; callers reset it after use. Throws OvError when SQLite refuses
    // to prepare it; null on other backends and for a text of several
    // statements or none.
    // textOf, when given, makes the text SQLite prepares from sql (once, when
    // it is not in the cache yet).
    sqlite3_stmt* sqliteStatement(const QString& sql, QString (*textOf)(const QString&) = nullptr);

    // SQLite: the write-ahead log is copied back into the database file by a
    // thread of its own rather than in the commit that fills it (see
    // WalCheckpointer). For an open connection in WAL mode.
    void checkpointInBackground();

    // Nesting of Transaction objects: only the outermost begins and commits.
    int transactionDepth() const { return transactionDepth_; }
    void setTransactionDepth(int depth) { transactionDepth_ = depth; }

    // PostgreSQL: the outermost Transaction sends its BEGIN only before the
    // first statement that may change something, so a procedure that only
    // reads costs one round trip instead of three. Under read committed each
    // statement reads its own snapshot inside a transaction or not, so the
    // reads see the same either way.
    void deferBegin() { beginDeferred_ = true; }
    // Sends the deferred BEGIN, if any. Throws OvError when it is refused.
    void beginDeferred();
    // Ends the deferral; true when the BEGIN was never sent (nothing to
    // commit or roll back).
    bool dropDeferredBegin()
    {
        const bool wasDeferred = beginDeferred_;
        beginDeferred_ = false;
        return wasDeferred;
    }

  private:
    void installProgressHandler();
    void applyStatementTimeout(int milliseconds);

    QSqlDatabase db_;
    QString name_;
    Backend backend_ = Backend::SQLite;
    const ProcedureRegistry* procedures_ = nullptr;

    int commandTimeout_ = DefaultCommandTimeout;
    bool armed_ = false;
    QDeadlineTimer deadline_;
    bool progressHandlerInstalled_ = false;
    int appliedStatementTimeout_ = -1; // PostgreSQL, milliseconds; -1 = not known
    int transactionDepth_ = 0;
    bool beginDeferred_ = false;
    QHash<QString, std::shared_ptr<QSqlQuery>> statements_;
    QHash<QString, sqlite3_stmt*> sqliteStatements_;
    std::unique_ptr<WalCheckpointer> checkpointer_; // outlives the handle it serves
};

} // namespace ovhl7
