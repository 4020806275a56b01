#pragma once

#include "db/KeyHash.h"
#include "db/SqlEngine.h"

#include <QHash>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace ovhl7 {

class BoundTexts;

class WalCheckpointer;

// SQLite through its own library: one handle, a cache of prepared
// statements, values bound and read without a driver's per-value
// bookkeeping. A file is opened in write-ahead-log mode with its log copied
// back by a thread of its own (see WalCheckpointer).
class SqliteEngine final : public SqlEngine
{
  public:
    SqliteEngine();
    ~SqliteEngine() override;

    // Opens (creating it when missing) the database file; a file locked by
    // another program is waited for up to busyTimeoutMs. Throws OvError
    // (ErrorNumbers::ConnectFailed) with SQLite's reason.
    void open(const QString& file, int busyTimeoutMs);

    Backend backend() const override { return Backend::SQLite; }
    bool isOpen() const override { return db_ != nullptr; }
    void close() override;

    ResultSet select(const QString& sql, const QVariantList& values) override;
    int execute(const QString& sql, const QVariantList& values) override;
    ResultSet insertRow(const QString& table, const QString& insertSql,
                        const QVariantList& values) override;
    QVariant scalar(const QString& sql, const QVariantList& values) override;
    void selectEach(const QString& sql, const QVariantList& values,
                    const std::function<void(const RowReader&)>& onRow) override;
    // Each refused row undoes only its own statement.
    void executeEach(const QString& sql, qsizetype count,
                     const std::function<void(qsizetype, RowBinder&)>& bind,
                     const std::function<void(qsizetype, const OvError&)>& refused) override;

    void begin() override;
    void commit() override;
    void rollback() noexcept override;

    void deadlineArmed(int timeoutMs) override;
    bool atRest() const override;

    QStringList tables() override;
    QStringList primaryKey(const QString& table) override;
    QString quoteIdentifier(const QString& name) const override;
    void createFunction(const QByteArray& name, QString (*function)(const QString&)) override;

    // Exact for this connection's own statements: the tables each prepared
    // statement writes (triggers included) are known from SQLite's authorizer
    // when it is prepared. Other connections' commits are seen through the
    // file's data version.
    std::optional<quint64> changeStamp(const QList<QByteArray>& tables) override;

    // For SQLite's progress callback.
    bool deadlineHasPassed() const;

    // For SQLite's authorizer, while a statement is prepared.
    void noteAuthorized(int action, const char* table);

  private:
    sqlite3_stmt* statement(const QString& sql);
    // texts: kept by the caller while the statement runs.
    sqlite3_stmt* bound(const QString& sql, const QVariantList& values, BoundTexts& texts);
    [[noreturn]] void fail(int resultCode) const;
    bool readDataVersion();         // false when SQLite cannot tell
    void noteRun(sqlite3_stmt* st); // before it runs: what it may change counts as changed
    void changedEverything() const { everything_ = ++clock_; }

    // What a prepared statement may change when it runs.
    struct Writes
    {
        QList<QByteArray> tables; // lower case
        bool everything = false;  // schema, rollback, attach
    };

    sqlite3* db_ = nullptr;
    QHash<HashKey<QString>, sqlite3_stmt*> statements_;
    bool progressHandlerInstalled_ = false;
    std::unique_ptr<WalCheckpointer> checkpointer_; // outlives the handle it serves

    QHash<sqlite3_stmt*, Writes> writes_; // statements that write, only

    // The column names of a query as select() gives them, kept with the
    // names SQLite reported, which change only if SQLite prepares the
    // statement again after a schema change.
    struct ColumnNames
    {
        QList<QByteArray> reported;
        QStringList names;
    };
    const QStringList& columnNames(sqlite3_stmt* st);
    QHash<sqlite3_stmt*, ColumnNames> columnNames_;
    Writes* preparing_ = nullptr;
    mutable quint64 clock_ = 0;      // the last stamp given
    int stepping_ = 0;               // statements that may be part-way through their rows
    mutable quint64 everything_ = 0; // stamp of the last change to every table
    QHash<HashKey<QByteArray>, quint64> changed_;
    sqlite3_stmt* dataVersion_ = nullptr;
    qint64 lastDataVersion_ = -1;
    // Inside a write transaction (BEGIN IMMEDIATE) no other connection can
    // commit: the data version read once in it holds until it ends.
    bool writing_ = false;
    bool versionReadWhileWriting_ = false;
};

} // namespace ovhl7
