#include "db/QtSqlEngine.h"

#include "db/OvError.h"
#include "db/TableVersions.h"

#include <QAtomicInteger>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <sql.h>
#include <sqlext.h>

namespace ovhl7 {

namespace {

// Qt keys connections by name; each engine owns a unique one.
QString nextConnectionName()
{
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("ovhl7-%1").arg(counter.fetchAndAddRelaxed(1));
}

constexpr int MaxCachedStatements = 256;

// The key of the lock that the program's transactions take in turn on a
// PostgreSQL database ("OVHL7" in ASCII).
constexpr qint64 MessageLockKey = 0x4f56484c37;

// A statement that cannot change anything: a plain select, not one that
// locks rows.
bool onlyReads(const QString& sql)
{
    const QString text = sql.trimmed();
    if (!text.startsWith(QLatin1String("select"), Qt::CaseInsensitive))
        return false;
    return !text.contains(QLatin1String("for update"), Qt::CaseInsensitive) &&
           !text.contains(QLatin1String("for share"), Qt::CaseInsensitive) &&
           !text.contains(QLatin1String("nextval"), Qt::CaseInsensitive);
}

// The versions of the tables that have them, with the table each counts. A
// table whose trigger is gone or disabled has no version.
QString versionsQuery()
{
    return QStringLiteral("select v.table_name, v.version, t.tgrelid::bigint from %1 v "
                          "join pg_trigger t on t.tgrelid = to_regclass(v.table_name) "
                          "and t.tgname = '%2' || v.table_name and t.tgenabled <> 'D'")
        .arg(QLatin1String(TableVersions::Table), QLatin1String(TableVersions::TriggerPrefix));
}

// The session's name of the prepared versionsQuery().
constexpr char VersionsStatement[] = "ovhl7_table_versions";

// A savepoint set or released: no table changes (going back to one does).
bool keepsData(const QString& sql)
{
    static const QRegularExpression savepoint(QStringLiteral("^\\s*(?:savepoint|release)\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
    return savepoint.match(sql).hasMatch();
}

// The table an insert, update or delete writes (lower case, without schema
// or quotes); empty for any other statement.
QByteArray writtenTable(const QString& sql)
{
    static const QRegularExpression target(
        QStringLiteral("^\\s*(?:insert\\s+into|update|delete\\s+from)\\s+(?:only\\s+)?"
                       "(?:\"?[A-Za-z_][\\w$]*\"?\\.)?\"?([A-Za-z_][\\w$]*)\"?(?:\\s|\\(|$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = target.match(sql);
    return m.hasMatch() ? m.captured(1).toLower().toLatin1() : QByteArray();
}

QString reasonOf(const QSqlError& e)
{
    QString text = e.databaseText().trimmed();
    return text.isEmpty() ? e.text().trimmed() : text;
}

class QueryReader final : public RowReader
{
  public:
    explicit QueryReader(const QSqlQuery& q) : q_(q) {}
    int integer(int column) const override { return q_.value(column).toInt(); }
    QString text(int column) const override
    {
        const QVariant v = q_.value(column);
        return v.isNull() ? QString() : v.toString();
    }
    QString text(int column, const QString& same) const override
    {
        QString t = text(column);
        return t == same && !same.isNull() ? same : t;
    }

  private:
    const QSqlQuery& q_;
};

class QueryBinder final : public RowBinder
{
  public:
    explicit QueryBinder(QSqlQuery& q) : q_(q) {}
    void text(int index, const QString& value) override { q_.bindValue(index, value); }
    void integer(int index, int value) override { q_.bindValue(index, value); }

  private:
    QSqlQuery& q_;
};

ResultSet rowsOf(QSqlQuery& q)
{
    ResultSet result;
    const QSqlRecord record = q.record();
    const int n = record.count();
    result.columns.reserve(n);
    for (int i = 0; i < n; ++i)
        result.columns << record.fieldName(i);
    while (q.next()) {
        QVector<QVariant> row(n);
        for (int i = 0; i < n; ++i)
            row[i] = q.value(i);
        result.rows.append(std::move(row));
    }
    return result;
}

// Integers travel as text (a drivers' integer buffer takes any answer as a
// number, text included), right-aligned in room for any 32-bit value so
// that an input-output value can grow; the server converts them.
constexpr int IntegerWidth = 11;

// The value bound for a parameter. An output's text gets a buffer of its
// declared size (the driver sizes it by the value bound).
QVariant boundValue(const Parameter& p)
{
    const bool text = p.type != ParamType::Integer;
    if (p.direction == ParamDirection::Output)
        return QVariant(QString(text ? qMax(p.size, 1) : IntegerWidth, u' '));
    if (p.value.isNull() || !p.value.isValid())
        return QVariant(QMetaType::fromType<QString>());
    return text ? QVariant(p.value.toString())
                : QVariant(QString::number(p.value.toInt()).rightJustified(IntegerWidth, u' '));
}

// An output as its declared type: an integer that is not a number is a type
// mismatch of the call.
QVariant outputValue(const Parameter& p, const QVariant& returned)
{
    if (p.type != ParamType::Integer)
        return returned;
    if (returned.isNull() || !returned.isValid())
        return QVariant(QMetaType::fromType<int>());
    bool ok = false;
    const int n = returned.toString().trimmed().toInt(&ok);
    if (!ok)
        throw Errors::typeMismatch();
    return n;
}

QSql::ParamType directionOf(const Parameter& p)
{
    switch (p.direction) {
    case ParamDirection::Output:
        return QSql::Out;
    case ParamDirection::InputOutput:
        return QSql::InOut;
    case ParamDirection::Input:
        break;
    }
    return QSql::In;
}

} // namespace

QtSqlEngine::QtSqlEngine(Backend backend, QString driver)
    : backend_(backend), driver_(std::move(driver)), name_(nextConnectionName())
{
}

QtSqlEngine::~QtSqlEngine()
{
    close();
}

void QtSqlEngine::open(const Server& server)
{
    close();
    db_ = QSqlDatabase::addDatabase(driver_, name_);
    if (!db_.isValid())
        throw Errors::connectFailed(
            QStringLiteral("The database driver %1 is not installed.").arg(driver_));
    db_.setHostName(server.host);
    if (server.port > 0)
        db_.setPort(server.port);
    db_.setDatabaseName(server.database);
    db_.setUserName(server.user);
    db_.setPassword(server.password);
    db_.setConnectOptions(server.options);
    if (!db_.open()) {
        const QString reason = reasonOf(db_.lastError());
        close();
        throw Errors::connectFailed(reason);
    }
    if (backend_ != Backend::PostgreSQL)
        return;
    try {
        const ResultSet found = runScript(QStringLiteral("select to_regclass('%1') is not null")
                                              .arg(QLatin1String(TableVersions::Table)));
        versioned_ = !found.rows.isEmpty() && found.rows.first().value(0).toBool();
        // Read with every BEGIN: planned once for the session.
        if (versioned_)
            runScript(QStringLiteral("prepare %1 as %2")
                          .arg(QLatin1String(VersionsStatement), versionsQuery()));
    } catch (const OvError& e) {
        close();
        throw Errors::connectFailed(e.description());
    }
}

bool QtSqlEngine::isOpen() const
{
    return db_.isValid() && db_.isOpen();
}

void QtSqlEngine::close()
{
    statements_.clear(); // before their database
    inTransaction_ = false;
    beginDeferred_ = false;
    appliedStatementTimeout_ = -1;
    // Another connection, perhaps to another database, may follow.
    changedEverything();
    versioned_ = false;
    versions_.clear();
    versionsRead_ = false;
    versionsSeen_ = false;
    if (!QSqlDatabase::contains(name_))
        return;
    if (db_.isValid())
        db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
}

bool QtSqlEngine::serverGone(const QSqlError& e) const
{
    const QString state = e.nativeErrorCode();
    // SQLSTATE class 08: connection exception (ODBC 08S01: link failure).
    if (state.startsWith(QLatin1String("08")))
        return true;
    if (backend_ != Backend::PostgreSQL)
        return false;
    // The server shutting down or refusing (admin_shutdown, crash_shutdown,
    // cannot_connect_now). Whatever the server itself refuses carries a
    // SQLSTATE; an error without one is the client library's own: the
    // connection broke.
    return state == QLatin1String("57P01") || state == QLatin1String("57P02") ||
           state == QLatin1String("57P03") || (state.isEmpty() && e.type() != QSqlError::NoError);
}

OvError QtSqlEngine::error(const QSqlError& e) const
{
    changedEverything(); // the statement may have ended the transaction
    bool timedOut = deadlinePassed();
    switch (backend_) {
    case Backend::PostgreSQL:
        timedOut = timedOut || e.nativeErrorCode() == QLatin1String("57014");
        break;
    case Backend::SqlServer:
        timedOut = timedOut || e.nativeErrorCode() == QLatin1String("HYT00");
        break;
    case Backend::SQLite:
        break;
    }
    if (timedOut && !serverGone(e))
        return Errors::commandTimeout();
    if (e.type() == QSqlError::ConnectionError || serverGone(e))
        return Errors::connectionLost(reasonOf(e));
    return OvError(ErrorNumbers::CommandFailed, reasonOf(e));
}

void QtSqlEngine::sendDeferredBegin()
{
    if (!beginDeferred_)
        return;
    beginDeferred_ = false;
    // Several interfaces may feed one database. Their transactions take one
    // lock of the database in turn, held to the commit, so that a message's
    // reads (is the chart indexed? is the visit there?) and its writes are
    // not interleaved with another feed's; sent with the BEGIN, in one round
    // trip. Other programs using the database are not affected.
    const QString begin =
        QStringLiteral("begin; select pg_advisory_xact_lock(%1)").arg(MessageLockKey);
    if (!versioned_) {
        runScript(begin);
        return;
    }
    // The versions, read after the lock is taken: what another feed changed
    // before it is seen.
    const QString withVersions =
        begin + QStringLiteral("; execute ") + QLatin1String(VersionsStatement);
    ResultSet rows;
    QSqlError failure;
    if (execScript(withVersions, rows, failure)) {
        noteVersions(rows);
        return;
    }
    // The version table was dropped since the connection opened, or this
    // login may not read it: tables are kept within one transaction again.
    const QString state = failure.nativeErrorCode();
    if (state != QLatin1String("42P01") && state != QLatin1String("42501"))
        throw error(failure);
    changedEverything();
    db_.rollback();
    versioned_ = false;
    versions_.clear();
    runScript(begin);
}

void QtSqlEngine::noteVersions(const ResultSet& rows)
{
    QHash<HashKey<QByteArray>, TableVersion> now;
    now.reserve(rows.rows.size());
    for (const QVector<QVariant>& row : rows.rows)
        now.insert(HashKey<QByteArray>{row.value(0).toString().toLower().toLatin1()},
                   {row.value(1).toLongLong(), row.value(2).toLongLong()});
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        const auto before = versions_.constFind(it.key());
        if (before == versions_.cend() || *before != it.value())
            changed_[it.key()] = ++clock_;
    }
    // A table that lost its version is one without: changed at every
    // transaction.
    versions_ = std::move(now);
    versionsRead_ = true;
    versionsSeen_ = true;
}

bool QtSqlEngine::execScript(const QString& sql, ResultSet& last, QSqlError& failure)
{
    // The driver hands out the first statement's result; the others, and
    // the failure of any of them, come one by one after it.
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    if (!q.exec(sql)) {
        failure = q.lastError();
        return false;
    }
    last = rowsOf(q);
    while (q.nextResult())
        last = rowsOf(q);
    failure = q.lastError();
    q.finish();
    return !failure.isValid();
}

ResultSet QtSqlEngine::runScript(const QString& sql)
{
    ResultSet last;
    QSqlError failure;
    if (!execScript(sql, last, failure))
        throw error(failure);
    return last;
}

void QtSqlEngine::noteStatement(const QString& sql)
{
    if (onlyReads(sql) || keepsData(sql))
        return;
    const QByteArray table = writtenTable(sql);
    if (table.isEmpty()) {
        changedEverything();
        return;
    }
    changed_[HashKey<QByteArray>{table}] = ++clock_;
    if (!versionsRead_ || versions_.contains(HashKey<QByteArray>{table}))
        versionedWritten_ = true;
}

bool QtSqlEngine::anyVersioned(const QList<QByteArray>& tables) const
{
    // Before the first versions are read any table may have one.
    if (versioned_ && !versionsSeen_)
        return true;
    for (const QByteArray& t : tables) {
        if (versions_.contains(HashKey<QByteArray>{t}))
            return true;
    }
    return false;
}

std::optional<quint64> QtSqlEngine::changeStamp(const QList<QByteArray>& tables)
{
    if (!inTransaction_ || !isOpen())
        return std::nullopt;
    if (beginDeferred_ && anyVersioned(tables))
        sendDeferredBegin();
    quint64 stamp = everything_;
    for (const QByteArray& t : tables) {
        stamp = std::max(stamp, changed_.value(HashKey<QByteArray>{t}, 0));
        if (!versionsRead_ || !versions_.contains(HashKey<QByteArray>{t}))
            stamp = std::max(stamp, unversioned_);
    }
    return stamp;
}

std::shared_ptr<QSqlQuery> QtSqlEngine::prepared(const QString& sql)
{
    auto it = statements_.find(HashKey<QString>{sql});
    if (it != statements_.end())
        return *it;
    if (statements_.size() >= MaxCachedStatements)
        statements_.clear();
    auto q = std::make_shared<QSqlQuery>(db_);
    q->setForwardOnly(true);
    if (!q->prepare(sql))
        throw error(q->lastError());
    statements_.insert(HashKey<QString>{sql}, q);
    return q;
}

std::shared_ptr<QSqlQuery> QtSqlEngine::run(const QString& sql, const QVariantList& values)
{
    if (!isOpen())
        throw Errors::connectionClosed();
    if (!onlyReads(sql))
        sendDeferredBegin();
    noteStatement(sql);
    // PostgreSQL prepares only queries and data changes (not e.g. create
    // table); a text without values goes to it as it is, in one round trip.
    if (values.isEmpty() && backend_ == Backend::PostgreSQL) {
        auto q = std::make_shared<QSqlQuery>(db_);
        q->setForwardOnly(true);
        if (!q->exec(sql))
            throw error(q->lastError());
        return q;
    }
    auto q = prepared(sql);
    applyQueryTimeout(*q);
    for (int i = 0; i < values.size(); ++i)
        q->bindValue(i, values[i]);
    if (!q->exec()) {
        const OvError e = error(q->lastError());
        q->finish();
        // A statement that failed may be unusable (e.g. its table was
        // replaced); prepare it afresh next time.
        statements_.remove(HashKey<QString>{sql});
        throw e;
    }
    return q;
}

ResultSet QtSqlEngine::select(const QString& sql, const QVariantList& values)
{
    auto q = run(sql, values);
    ResultSet result = rowsOf(*q);
    const QSqlError failure = q->lastError();
    q->finish();
    if (failure.isValid())
        throw error(failure);
    return result;
}

int QtSqlEngine::execute(const QString& sql, const QVariantList& values)
{
    auto q = run(sql, values);
    const int changed = q->numRowsAffected();
    q->finish();
    return changed;
}

QVariant QtSqlEngine::scalar(const QString& sql, const QVariantList& values)
{
    auto q = run(sql, values);
    QVariant value;
    const bool hasRow = q->next();
    if (hasRow)
        value = q->value(0);
    const QSqlError failure = q->lastError();
    q->finish();
    if (!hasRow && failure.isValid())
        throw error(failure);
    return value;
}

void QtSqlEngine::selectEach(const QString& sql, const QVariantList& values,
                             const std::function<void(const RowReader&)>& onRow)
{
    auto q = run(sql, values);
    const QueryReader reader(*q);
    while (q->next())
        onRow(reader);
    const QSqlError failure = q->lastError();
    q->finish();
    if (failure.isValid())
        throw error(failure);
}

void QtSqlEngine::executeEach(const QString& sql, qsizetype count,
                              const std::function<void(qsizetype, RowBinder&)>& bind,
                              const std::function<void(qsizetype, const OvError&)>& refused)
{
    if (!isOpen())
        throw Errors::connectionClosed();
    sendDeferredBegin();
    noteStatement(sql);
    auto q = prepared(sql);
    QueryBinder binder(*q);
    for (qsizetype i = 0; i < count; ++i) {
        bind(i, binder);
        if (q->exec())
            continue;
        const OvError e = error(q->lastError());
        if (e.number() == ErrorNumbers::CommandTimeout ||
            e.number() == ErrorNumbers::ProviderFailure) {
            q->finish();
            throw e;
        }
        refused(i, e);
    }
    q->finish();
}

void QtSqlEngine::applyQueryTimeout(QSqlQuery& q) const
{
    if (backend_ != Backend::SqlServer || !q.result())
        return;
    const QVariant handle = q.result()->handle();
    if (handle.metaType() != QMetaType::fromType<SQLHANDLE>())
        return;
    SQLHANDLE statement = *static_cast<const SQLHANDLE*>(handle.constData());
    if (!statement)
        return;
    // Whole seconds, rounded up: a limit below one second would be none.
    const SQLULEN seconds = SQLULEN((queryTimeoutMs_ + 999) / 1000);
    SQLSetStmtAttr(statement, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(seconds), 0);
}

ResultSet QtSqlEngine::callProcedure(const QString& name, QVector<Parameter>& params)
{
    if (!isOpen())
        throw Errors::connectionClosed();
    changedEverything(); // the database's own procedure may change anything
    QStringList marks;
    for (qsizetype i = 0; i < params.size(); ++i)
        marks << QStringLiteral("?");
    const QString text =
        QStringLiteral("{call ") + name +
        (params.isEmpty() ? QString() : u'(' + marks.join(QLatin1String(", ")) + u')') + u'}';
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    if (!q.prepare(text))
        throw error(q.lastError());
    applyQueryTimeout(q);
    for (qsizetype i = 0; i < params.size(); ++i)
        q.bindValue(int(i), boundValue(params[i]), directionOf(params[i]));
    if (!q.exec())
        throw error(q.lastError());
    ResultSet last;
    do {
        if (q.isSelect())
            last = rowsOf(q);
    } while (q.nextResult());
    for (qsizetype i = 0; i < params.size(); ++i) {
        if (params[i].isOutput())
            params[i].value = outputValue(params[i], q.boundValue(int(i)));
    }
    return last;
}

void QtSqlEngine::begin()
{
    if (!isOpen())
        throw Errors::connectionClosed();
    inTransaction_ = true;
    newTransactionView(); // others may have committed since the last one
    versionsRead_ = false;
    versionedWritten_ = false;
    if (backend_ == Backend::PostgreSQL) {
        beginDeferred_ = true;
        return;
    }
    if (!db_.transaction()) {
        inTransaction_ = false;
        throw error(db_.lastError());
    }
}

void QtSqlEngine::commit()
{
    inTransaction_ = false;
    newTransactionView();
    if (beginDeferred_) { // nothing was sent, nothing to commit
        beginDeferred_ = false;
        return;
    }
    if (!db_.commit()) {
        const OvError e = error(db_.lastError());
        db_.rollback();
        appliedStatementTimeout_ = -1;
        throw e;
    }
}

void QtSqlEngine::rollback() noexcept
{
    inTransaction_ = false;
    newTransactionView();
    if (beginDeferred_) {
        beginDeferred_ = false;
        return;
    }
    // Values read after a write of a versioned table held rows that are now
    // undone, and its version stays as it was.
    if (versionedWritten_)
        changedEverything();
    if (isOpen())
        db_.rollback();
    // A rolled-back transaction may have undone session settings.
    appliedStatementTimeout_ = -1;
}

void QtSqlEngine::deadlineArmed(int timeoutMs)
{
    queryTimeoutMs_ = timeoutMs;
    if (backend_ != Backend::PostgreSQL || !isOpen() || appliedStatementTimeout_ == timeoutMs)
        return;
    // A statement limit that equals the command limit: a procedure of many
    // statements is also stopped by its deadline (see error()).
    QSqlQuery q(db_);
    q.prepare(QStringLiteral("select set_config('statement_timeout', ?, false)"));
    q.addBindValue(QString::number(timeoutMs));
    if (!q.exec())
        throw error(q.lastError());
    appliedStatementTimeout_ = timeoutMs;
}

QStringList QtSqlEngine::tables()
{
    if (!isOpen())
        throw Errors::connectionClosed();
    return db_.tables();
}

QStringList QtSqlEngine::primaryKey(const QString& table)
{
    if (!isOpen())
        throw Errors::connectionClosed();
    // PostgreSQL folds unquoted names to lower case; the driver's catalogue
    // lookup does not.
    const QSqlIndex index =
        db_.primaryIndex(backend_ == Backend::PostgreSQL ? table.toLower() : table);
    QStringList names;
    for (int i = 0; i < index.count(); ++i)
        names << index.fieldName(i);
    return names;
}

QString QtSqlEngine::quoteIdentifier(const QString& name) const
{
    return db_.driver()->escapeIdentifier(name, QSqlDriver::FieldName);
}

void QtSqlEngine::createFunction(const QByteArray& name, QString (*)(const QString&))
{
    throw OvError(ErrorNumbers::Generic,
                  QStringLiteral("The function %1 is created in the database's own SQL.")
                      .arg(QString::fromLatin1(name)));
}

} // namespace ovhl7
