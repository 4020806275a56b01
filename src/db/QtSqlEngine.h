#pragma once

#include "db/KeyHash.h"
#include "db/SqlEngine.h"

#include <QHash>
#include <QSqlDatabase>
#include <memory>
#include <utility>

class QSqlError;
class QSqlQuery;

namespace ovhl7 {

// A database server through a Qt SQL driver: QPSQL for PostgreSQL, QODBC
// for SQL Server. Statements are prepared once per connection.
//
// PostgreSQL: the BEGIN of a transaction goes out only before its first
// statement that may change something (or its first use of a value kept from
// a versioned table, see changeStamp), so a procedure that only reads costs
// one round trip instead of three; under read committed each statement
// reads its own snapshot inside a transaction or not, so the reads see the
// same either way. The command's allowance is the session's
// statement_timeout; through ODBC it is each statement's query time-out.
class QtSqlEngine final : public SqlEngine
{
  public:
    struct Server
    {
        QString host;
        int port = -1; // the driver's default
        QString database;
        QString user;
        QString password;
        QString options; // the driver's connect options
    };

    QtSqlEngine(Backend backend, QString driver);
    ~QtSqlEngine() override;

    // Throws OvError (ErrorNumbers::ConnectFailed) with the driver's reason.
    void open(const Server& server);

    Backend backend() const override { return backend_; }
    bool isOpen() const override;
    void close() override;

    ResultSet select(const QString& sql, const QVariantList& values) override;
    int execute(const QString& sql, const QVariantList& values) override;
    QVariant scalar(const QString& sql, const QVariantList& values) override;
    void selectEach(const QString& sql, const QVariantList& values,
                    const std::function<void(const RowReader&)>& onRow) override;
    // PostgreSQL aborts the whole transaction on any refused row: callers
    // that keep the others put each row under a savepoint of their own.
    void executeEach(const QString& sql, qsizetype count,
                     const std::function<void(qsizetype, RowBinder&)>& bind,
                     const std::function<void(qsizetype, const OvError&)>& refused) override;

    // {call NAME(?, ...)}: the ODBC form of a procedure call.
    ResultSet callProcedure(const QString& name, QVector<Parameter>& params) override;

    void begin() override;
    void commit() override;
    void rollback() noexcept override;

    void deadlineArmed(int timeoutMs) override;
    bool atRest() const override { return !inTransaction_; }

    // Within a transaction only (another session's commit is not seen
    // otherwise), from the tables this connection's statements write: the
    // target of an insert, update or delete. Setting or releasing a
    // savepoint changes nothing; any other statement that is not a plain
    // select, a procedure call and a failure count as changing every table.
    // The reference database's functions called from a select change
    // nothing.
    //
    // A PostgreSQL database that had table versions when the connection
    // opened (see TableVersions): the BEGIN also reads them, and a table
    // whose version is the same as at the connection's previous BEGIN keeps
    // its stamp from one transaction to the next; undoing a transaction that
    // may have written such a table changes it. When a versioned table's
    // stamp is asked for before the BEGIN went out, the BEGIN goes out then
    // (the program's transactions all write, so it would go out anyway).
    std::optional<quint64> changeStamp(const QList<QByteArray>& tables) override;

    QStringList tables() override;
    QStringList primaryKey(const QString& table) override;
    QString quoteIdentifier(const QString& name) const override;
    void createFunction(const QByteArray& name, QString (*function)(const QString&)) override;

  private:
    void noteStatement(const QString& sql);
    // Every table, versioned ones too, may have changed.
    void changedEverything() const
    {
        everything_ = unversioned_ = ++clock_;
        versionedWritten_ = true;
    }
    // Every table without a version read in this transaction may have been
    // changed by another session: a transaction begins or ends.
    void newTransactionView() { unversioned_ = ++clock_; }
    bool anyVersioned(const QList<QByteArray>& tables) const;
    void noteVersions(const ResultSet& rows);
    // Statements separated by semicolons, in one round trip; the rows of the
    // last one. Every failure throws OvError.
    ResultSet runScript(const QString& sql);
    // The same, false with the failure instead of throwing.
    bool execScript(const QString& sql, ResultSet& last, QSqlError& failure);
    std::shared_ptr<QSqlQuery> run(const QString& sql, const QVariantList& values);
    std::shared_ptr<QSqlQuery> prepared(const QString& sql);
    OvError error(const QSqlError& e) const;
    bool serverGone(const QSqlError& e) const;
    void sendDeferredBegin();
    void applyQueryTimeout(QSqlQuery& q) const;

    Backend backend_;
    QString driver_;
    QString name_; // the driver's connection name, unique to this engine
    QSqlDatabase db_;
    QHash<HashKey<QString>, std::shared_ptr<QSqlQuery>> statements_;
    bool inTransaction_ = false;
    mutable quint64 clock_ = 0;
    mutable quint64 everything_ = 0;  // every table may have changed
    mutable quint64 unversioned_ = 0; // every table without a known version
    QHash<HashKey<QByteArray>, quint64> changed_;
    // PostgreSQL with table versions: those of the last BEGIN, and whether
    // they are this transaction's.
    bool versioned_ = false;
    // A table's version and the table it counts: one dropped and made again
    // is another.
    using TableVersion = std::pair<qint64, qint64>;
    QHash<HashKey<QByteArray>, TableVersion> versions_;
    bool versionsRead_ = false;
    bool versionsSeen_ = false; // read at least once since the connection opened
    // This transaction may have written a versioned table: undoing it
    // changes that table back.
    mutable bool versionedWritten_ = false;
    bool beginDeferred_ = false;
    int appliedStatementTimeout_ = -1; // PostgreSQL, milliseconds; -1 = not known
    int queryTimeoutMs_ = 0;           // ODBC: the allowance of the running command
};

} // namespace ovhl7
