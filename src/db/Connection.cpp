#include "db/Connection.h"

#include "db/DatabaseError.h"
#include "db/WalCheckpointer.h"

#include <QAtomicInteger>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <sqlite3.h>

namespace ovhl7 {

namespace {
// Qt keys connections by name; each Connection owns a unique one.
QString nextConnectionName()
{
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("ovhl7-%1").arg(counter.fetchAndAddRelaxed(1));
}

// SQLite calls this every few thousand virtual-machine steps; a non-zero
// answer interrupts the statement (SQLITE_INTERRUPT).
int sqliteProgress(void* connection)
{
    return static_cast<const Connection*>(connection)->deadlineExpired() ? 1 : 0;
}
constexpr int SqliteProgressSteps = 4096;

// A prepared-statement cache that grows without bound would keep every
// one-off text ever run; a message uses a few dozen.
constexpr int MaxCachedStatements = 256;
} // namespace

Connection::Connection() : name_(nextConnectionName()) {}

Connection::~Connection()
{
    close();
}

bool Connection::isOpen() const
{
    return db_.isValid() && db_.isOpen();
}

void Connection::close()
{
    // Prepared statements must go before their database.
    statements_.clear();
    for (sqlite3_stmt* st : std::as_const(sqliteStatements_))
        sqlite3_finalize(st);
    sqliteStatements_.clear();
    progressHandlerInstalled_ = false;
    appliedStatementTimeout_ = -1;
    transactionDepth_ = 0;
    beginDeferred_ = false;
    armed_ = false;
    if (!db_.isValid()) {
        checkpointer_.reset();
        return;
    }
    const QString name = db_.connectionName();
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
    checkpointer_.reset(); // once the handle that calls it is gone
}

void Connection::beginDeferred()
{
    if (!beginDeferred_)
        return;
    beginDeferred_ = false;
    if (!db_.transaction())
        throw databaseError(*this, db_.lastError());
}

void Connection::checkpointInBackground()
{
    sqlite3* h = sqliteHandle();
    if (!h || checkpointer_)
        return;
    const char* file = sqlite3_db_filename(h, "main");
    if (!file || !*file)
        return; // a database in memory has no log
    checkpointer_ = std::make_unique<WalCheckpointer>(QByteArray(file));
    checkpointer_->install(h);
}

void Connection::attach(QSqlDatabase db, Backend backend, const ProcedureRegistry* procedures)
{
    close();
    db_ = std::move(db);
    backend_ = backend;
    procedures_ = procedures;
}

void Connection::armDeadline()
{
    armed_ = commandTimeout_ > 0;
    deadline_ = armed_ ? QDeadlineTimer(qint64(commandTimeout_) * 1000) : QDeadlineTimer::Forever;
    if (!isOpen())
        return;
    if (backend_ == Backend::SQLite)
        installProgressHandler();
    else if (backend_ == Backend::PostgreSQL)
        applyStatementTimeout(commandTimeout_ * 1000);
}

void Connection::disarmDeadline()
{
    armed_ = false;
}

bool Connection::deadlineExpired() const
{
    return armed_ && deadline_.hasExpired();
}

sqlite3* Connection::sqliteHandle() const
{
    if (backend_ != Backend::SQLite || !isOpen())
        return nullptr;
    const QVariant handle = db_.driver()->handle();
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.data());
}

void Connection::installProgressHandler()
{
    if (progressHandlerInstalled_)
        return;
    sqlite3* h = sqliteHandle();
    if (!h)
        return;
    sqlite3_progress_handler(h, SqliteProgressSteps, &sqliteProgress, this);
    progressHandlerInstalled_ = true;
}

void Connection::applyStatementTimeout(int milliseconds)
{
    if (appliedStatementTimeout_ == milliseconds)
        return;
    // A statement limit that equals the command limit: a procedure of many
    // statements is also stopped by its deadline (see DatabaseError).
    QSqlQuery q(db_);
    q.prepare(QStringLiteral("select set_config('statement_timeout', ?, false)"));
    q.addBindValue(QString::number(milliseconds));
    if (!q.exec())
        throw databaseError(*this, q.lastError());
    appliedStatementTimeout_ = milliseconds;
}

std::shared_ptr<QSqlQuery> Connection::statement(const QString& sql)
{
    auto it = statements_.find(sql);
    if (it != statements_.end())
        return *it;
    if (statements_.size() >= MaxCachedStatements)
        statements_.clear();
    auto q = std::make_shared<QSqlQuery>(db_);
    q->setForwardOnly(true);
    if (!q->prepare(sql))
        throw databaseError(*this, q->lastError());
    statements_.insert(sql, q);
    return q;
}

void Connection::forgetStatement(const QString& sql)
{
    statements_.remove(sql);
}

sqlite3_stmt* Connection::sqliteStatement(const QString& sql, QString (*textOf)(const QString&))
{
    auto it = sqliteStatements_.constFind(sql);
    if (it != sqliteStatements_.cend())
        return *it;
    sqlite3* h = sqliteHandle();
    if (!h)
        return nullptr;
    if (sqliteStatements_.size() >= MaxCachedStatements) {
        for (sqlite3_stmt* st : std::as_const(sqliteStatements_))
            sqlite3_finalize(st);
        sqliteStatements_.clear();
    }
    const QByteArray text = (textOf ? textOf(sql) : sql).toUtf8();
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(h, text.constData(), int(text.size()), &st, &tail);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(st);
        throw sqliteError(*this, rc);
    }
    // More than one statement (or none) is the driver's to refuse.
    if (!st || !QByteArray(tail).trimmed().isEmpty()) {
        sqlite3_finalize(st);
        return nullptr;
    }
    sqliteStatements_.insert(sql, st);
    return st;
}

} // namespace ovhl7
