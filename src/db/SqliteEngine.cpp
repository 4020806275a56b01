#include "db/SqliteEngine.h"

#include "db/BoundTexts.h"
#include "db/BufferedWalVfs.h"
#include "db/OvError.h"
#include "db/WalCheckpointer.h"

#include <QDateTime>
#include <QUuid>
#include <algorithm>
#include <mutex>
#include <sqlite3.h>

namespace ovhl7 {

namespace {

// SQLite calls this every few thousand virtual-machine steps; a non-zero
// answer interrupts the statement (SQLITE_INTERRUPT).
constexpr int ProgressSteps = 4096;

// A cache that grows without bound would keep every one-off text ever run;
// a message uses a few dozen.
constexpr int MaxCachedStatements = 256;

// Null as a bound value: also a null text, byte array, date or an invalid
// time or date and time.
bool isNullValue(const QVariant& v)
{
    if (v.isNull())
        return true;
    switch (v.typeId()) {
    case QMetaType::QString:
        return static_cast<const QString*>(v.constData())->isNull();
    case QMetaType::QByteArray:
        return static_cast<const QByteArray*>(v.constData())->isNull();
    case QMetaType::QDateTime:
        return !static_cast<const QDateTime*>(v.constData())->isValid();
    case QMetaType::QDate:
        return static_cast<const QDate*>(v.constData())->isNull();
    case QMetaType::QTime:
        return !static_cast<const QTime*>(v.constData())->isValid();
    case QMetaType::QUuid:
        return static_cast<const QUuid*>(v.constData())->isNull();
    default:
        return false;
    }
}

// SQLITE_STATIC only for what outlives the statement's run (the caller's
// values); every run binds afresh.
int bindText16(sqlite3_stmt* st, int index, const QString& s,
               sqlite3_destructor_type lifetime = SQLITE_TRANSIENT)
{
    return sqlite3_bind_text16(st, index, s.utf16(), int(s.size() * sizeof(QChar)), lifetime);
}

int bindValue(sqlite3_stmt* st, int index, const QVariant& v, BoundTexts& texts)
{
    if (isNullValue(v))
        return sqlite3_bind_null(st, index);
    switch (v.typeId()) {
    case QMetaType::QByteArray: {
        const auto* ba = static_cast<const QByteArray*>(v.constData());
        return sqlite3_bind_blob(st, index, ba->constData(), int(ba->size()), SQLITE_STATIC);
    }
    case QMetaType::Int:
    case QMetaType::Bool:
        return sqlite3_bind_int(st, index, v.toInt());
    case QMetaType::Double:
        return sqlite3_bind_double(st, index, v.toDouble());
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return sqlite3_bind_int64(st, index, v.toLongLong());
    case QMetaType::QDateTime:
        return bindText16(st, index, v.toDateTime().toString(Qt::ISODateWithMs));
    case QMetaType::QTime:
        return bindText16(st, index, v.toTime().toString(u"hh:mm:ss.zzz"));
    case QMetaType::QString: {
        const auto* text = static_cast<const QString*>(v.constData());
        if (const char* bytes = texts.ascii(*text))
            return sqlite3_bind_text(st, index, bytes, int(text->size()), SQLITE_STATIC);
        return bindText16(st, index, *text, SQLITE_STATIC);
    }
    default:
        return bindText16(st, index, v.toString());
    }
}

bool isAscii(const char* bytes, int size)
{
    return QtPrivate::isAscii(QLatin1StringView(bytes, size));
}

QString textColumn(sqlite3_stmt* st, int column)
{
    if (sqlite3_column_type(st, column) == SQLITE_NULL)
        return QString();
    // Plain ASCII (most values) straight from the stored bytes.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
    const int size = sqlite3_column_bytes(st, column);
    if (isAscii(bytes, size))
        return QString::fromLatin1(bytes, size);
    const auto* text = static_cast<const QChar*>(sqlite3_column_text16(st, column));
    return QString(text, sqlite3_column_bytes16(st, column) / qsizetype(sizeof(QChar)));
}

QVariant columnValue(sqlite3_stmt* st, int column)
{
    switch (sqlite3_column_type(st, column)) {
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(st, column)),
                          sqlite3_column_bytes(st, column));
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(st, column)));
    case SQLITE_FLOAT:
        return sqlite3_column_double(st, column);
    case SQLITE_NULL:
        return QVariant(QMetaType::fromType<QString>());
    default:
        return textColumn(st, column);
    }
}

// Resets the statement on every way out: it stays in the cache. While it
// lives the statement may be part-way through its rows, which the engine
// counts.
class Step
{
  public:
    Step(sqlite3_stmt* st, int& stepping) : st_(st), stepping_(stepping) { ++stepping_; }
    ~Step()
    {
        sqlite3_reset(st_);
        --stepping_;
    }
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;

  private:
    sqlite3_stmt* st_;
    int& stepping_;
};

class StatementReader final : public RowReader
{
  public:
    explicit StatementReader(sqlite3_stmt* st) : st_(st) {}
    int integer(int column) const override { return sqlite3_column_int(st_, column); }
    QString text(int column) const override { return textColumn(st_, column); }
    QString text(int column, const QString& same) const override
    {
        if (sqlite3_column_type(st_, column) == SQLITE_NULL)
            return QString();
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(st_, column));
        const int size = sqlite3_column_bytes(st_, column);
        if (!same.isNull() && same.size() == size && isAscii(bytes, size) &&
            QLatin1String(bytes, size) == same)
            return same;
        return QString::fromUtf8(bytes, size);
    }

  private:
    sqlite3_stmt* st_;
};

// Texts go in as UTF-8, kept until the row has been stepped.
class StatementBinder final : public RowBinder
{
  public:
    explicit StatementBinder(sqlite3_stmt* st) : st_(st) {}
    void text(int index, const QString& value) override
    {
        if (value.isNull()) {
            sqlite3_bind_null(st_, index + 1);
            return;
        }
        if (const char* bytes = texts_.ascii(value)) {
            sqlite3_bind_text(st_, index + 1, bytes, int(value.size()), SQLITE_STATIC);
            return;
        }
        // Rare: SQLite keeps a copy of its own.
        sqlite3_bind_text16(st_, index + 1, value.utf16(), int(value.size() * sizeof(QChar)),
                            SQLITE_TRANSIENT);
    }
    void integer(int index, int value) override { sqlite3_bind_int(st_, index + 1, value); }

  private:
    sqlite3_stmt* st_;
    BoundTexts texts_;
};

int onProgress(void* engine)
{
    return static_cast<const SqliteEngine*>(engine)->deadlineHasPassed() ? 1 : 0;
}

void callTextFunction(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    auto function = reinterpret_cast<QString (*)(const QString&)>(sqlite3_user_data(ctx));
    QString arg;
    if (sqlite3_value_type(argv[0]) != SQLITE_NULL) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
        arg = QString::fromUtf8(p, sqlite3_value_bytes(argv[0]));
    }
    const QString result = function(arg);
    if (result.isNull()) {
        sqlite3_result_null(ctx);
        return;
    }
    const QByteArray utf8 = result.toUtf8();
    sqlite3_result_text(ctx, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

} // namespace

SqliteEngine::SqliteEngine() = default;

namespace {

int onAuthorize(void* engine, int action, const char* arg1, const char*, const char*, const char*)
{
    static_cast<SqliteEngine*>(engine)->noteAuthorized(action, arg1);
    return SQLITE_OK;
}

} // namespace

void SqliteEngine::noteAuthorized(int action, const char* table)
{
    if (!preparing_)
        return; // SQLite preparing a statement again after a schema change
    switch (action) {
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE: {
        const QByteArray name = QByteArray(table ? table : "").toLower();
        if (!preparing_->tables.contains(name))
            preparing_->tables << name;
        break;
    }
    case SQLITE_READ:
    case SQLITE_SELECT:
    case SQLITE_FUNCTION:
    case SQLITE_PRAGMA:
    case SQLITE_RECURSIVE:
        break;
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
        // Beginning and committing change nothing; rolling back may change
        // anything written since.
        if (table && qstricmp(table, "ROLLBACK") == 0)
            preparing_->everything = true;
        break;
    default: // creating, dropping, altering, attaching, ...
        preparing_->everything = true;
        break;
    }
}

std::optional<quint64> SqliteEngine::changeStamp(const QList<QByteArray>& tables)
{
    if (!db_)
        return std::nullopt;
    if (!writing_ || !versionReadWhileWriting_ || sqlite3_get_autocommit(db_)) {
        if (!readDataVersion())
            return std::nullopt;
        versionReadWhileWriting_ = writing_;
    }
    // One clock for every table: the largest stamp moves exactly when one
    // of them changes.
    quint64 stamp = everything_;
    for (const QByteArray& t : tables)
        stamp = std::max(stamp, changed_.value(HashKey<QByteArray>{t}, 0));
    return stamp;
}

bool SqliteEngine::readDataVersion()
{
    // Another connection's commit since the last question: anything may
    // have changed.
    if (!dataVersion_ &&
        sqlite3_prepare_v2(db_, "pragma data_version", -1, &dataVersion_, nullptr) != SQLITE_OK)
        return false;
    qint64 version = -1;
    if (sqlite3_step(dataVersion_) == SQLITE_ROW)
        version = sqlite3_column_int64(dataVersion_, 0);
    sqlite3_reset(dataVersion_);
    if (version < 0)
        return false;
    if (version != lastDataVersion_) {
        lastDataVersion_ = version;
        changedEverything();
    }
    return true;
}

SqliteEngine::~SqliteEngine()
{
    close();
}

void SqliteEngine::open(const QString& file, int busyTimeoutMs)
{
    close();
    // SQLite's count of its own memory takes a process-wide lock at every
    // allocation (a few hundred a message); nothing here reads that count.
    // Settable only before SQLite's first use in the process.
    static std::once_flag configured;
    std::call_once(configured, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
    const int rc = sqlite3_open_v2(file.toUtf8().constData(), &db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                   bufferedWalVfsName());
    if (rc != SQLITE_OK) {
        const QString reason =
            db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(rc));
        close();
        throw Errors::connectFailed(reason);
    }
    if (busyTimeoutMs > 0)
        sqlite3_busy_timeout(db_, busyTimeoutMs);
    sqlite3_set_authorizer(db_, &onAuthorize, this);
    changedEverything();
    try {
        // Small pages for a database made now (a file that has pages keeps
        // its size): a message changes a few rows in each of some twenty
        // pages, and every changed page goes whole into the log, is summed
        // and synced at the commit; 1 KB pages make that a third of the
        // bytes of 4 KB ones. Set before the log, which fixes the size.
        execute(QStringLiteral("pragma page_size = 1024"), {});
        // Write-ahead log: a message's transaction commits without waiting
        // for the disk twice, and a reader (the start-up test) never blocks it.
        // Full: the log is synced at every commit, so a message acknowledged
        // after its commit survives a power loss (one sync per message); the
        // file system that collects a commit's frames relies on that sync.
        select(QStringLiteral("pragma journal_mode = wal"), {});
        execute(QStringLiteral("pragma synchronous = full"), {});
        execute(QStringLiteral("pragma foreign_keys = on"), {});
    } catch (const OvError& e) {
        close();
        throw Errors::connectFailed(e.description()); // e.g. not a database file
    }
    const char* name = sqlite3_db_filename(db_, "main");
    if (name && *name) { // a database in memory has no log
        checkpointer_ = std::make_unique<WalCheckpointer>(QByteArray(name));
        checkpointer_->install(db_);
    }
}

void SqliteEngine::close()
{
    // Prepared statements must go before their database.
    for (sqlite3_stmt* st : std::as_const(statements_))
        sqlite3_finalize(st);
    statements_.clear();
    writes_.clear();
    columnNames_.clear();
    writing_ = false;
    if (dataVersion_)
        sqlite3_finalize(dataVersion_);
    dataVersion_ = nullptr;
    lastDataVersion_ = -1;
    changedEverything();
    progressHandlerInstalled_ = false;
    if (db_)
        sqlite3_close_v2(db_);
    db_ = nullptr;
    checkpointer_.reset(); // once the handle that calls it is gone
}

bool SqliteEngine::deadlineHasPassed() const
{
    return deadlinePassed();
}

void SqliteEngine::fail(int resultCode) const
{
    // A failed statement may have rolled the transaction back.
    changedEverything();
    if ((resultCode & 0xff) == SQLITE_INTERRUPT || deadlinePassed())
        throw Errors::commandTimeout();
    const QString text = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)).trimmed()
                             : QString::fromUtf8(sqlite3_errstr(resultCode));
    throw OvError(ErrorNumbers::CommandFailed, text);
}

sqlite3_stmt* SqliteEngine::statement(const QString& sql)
{
    if (!db_)
        throw Errors::connectionClosed();
    auto it = statements_.constFind(HashKey<QString>{sql});
    if (it != statements_.cend()) {
        noteRun(*it);
        return *it;
    }
    if (statements_.size() >= MaxCachedStatements) {
        // Statements part-way through their rows belong to a caller.
        for (auto i = statements_.begin(); i != statements_.end();) {
            if (sqlite3_stmt_busy(*i)) {
                ++i;
                continue;
            }
            writes_.remove(*i);
            columnNames_.remove(*i);
            sqlite3_finalize(*i);
            i = statements_.erase(i);
        }
    }
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    Writes writes;
    preparing_ = &writes;
    const int rc = sqlite3_prepare_v2(db_, text.constData(), int(text.size()), &st, &tail);
    preparing_ = nullptr;
    if (rc != SQLITE_OK) {
        sqlite3_finalize(st);
        fail(rc);
    }
    if (!st)
        throw OvError(ErrorNumbers::CommandFailed, QStringLiteral("No SQL statement."));
    if (!QByteArray(tail).trimmed().isEmpty()) {
        sqlite3_finalize(st);
        throw OvError(ErrorNumbers::CommandFailed,
                      QStringLiteral("Unable to execute multiple statements at a time."));
    }
    statements_.insert(HashKey<QString>{sql}, st);
    if (writes.everything || !writes.tables.isEmpty())
        writes_.insert(st, writes);
    noteRun(st);
    return st;
}

void SqliteEngine::noteRun(sqlite3_stmt* st)
{
    if (writes_.isEmpty())
        return;
    const auto w = writes_.constFind(st);
    if (w == writes_.cend())
        return;
    if (w->everything)
        changedEverything();
    for (const QByteArray& t : w->tables)
        changed_[HashKey<QByteArray>{t}] = ++clock_;
}

sqlite3_stmt* SqliteEngine::bound(const QString& sql, const QVariantList& values, BoundTexts& texts)
{
    sqlite3_stmt* st = statement(sql);
    if (sqlite3_bind_parameter_count(st) != values.size())
        throw OvError(ErrorNumbers::CommandFailed, QStringLiteral("Parameter count mismatch."));
    for (int i = 0; i < values.size(); ++i) {
        const int rc = bindValue(st, i + 1, values[i], texts);
        if (rc != SQLITE_OK) {
            sqlite3_clear_bindings(st);
            fail(rc);
        }
    }
    return st;
}

const QStringList& SqliteEngine::columnNames(sqlite3_stmt* st)
{
    ColumnNames& kept = columnNames_[st];
    const int n = sqlite3_column_count(st);
    bool same = kept.reported.size() == n;
    for (int i = 0; same && i < n; ++i)
        same = qstrcmp(kept.reported[i], sqlite3_column_name(st, i)) == 0;
    if (!same) {
        kept.reported.clear();
        kept.names.clear();
        for (int i = 0; i < n; ++i) {
            kept.reported << QByteArray(sqlite3_column_name(st, i));
            kept.names << QString::fromUtf8(kept.reported.last()).remove(u'"');
        }
    }
    return kept.names;
}

ResultSet SqliteEngine::select(const QString& sql, const QVariantList& values)
{
    BoundTexts texts;
    sqlite3_stmt* st = bound(sql, values, texts);
    Step step(st, stepping_);
    // The shape is read after the first step: a statement kept from before
    // a schema change is prepared again there, and `select *` may then give
    // other columns than it did.
    int rc = sqlite3_step(st);
    ResultSet result;
    const int n = sqlite3_column_count(st);
    result.columns = columnNames(st);
    for (; rc == SQLITE_ROW; rc = sqlite3_step(st)) {
        QVector<QVariant> row(n);
        for (int i = 0; i < n; ++i)
            row[i] = columnValue(st, i);
        result.rows.append(std::move(row));
    }
    if (rc != SQLITE_DONE)
        fail(rc);
    return result;
}

int SqliteEngine::execute(const QString& sql, const QVariantList& values)
{
    BoundTexts texts;
    sqlite3_stmt* st = bound(sql, values, texts);
    Step step(st, stepping_);
    // One step: the rows of a query are not read.
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        fail(rc);
    return sqlite3_changes(db_);
}

// SQLite collects `returning` rows in a temporary table built for every
// run of the statement; reading the new row back by its rowid costs a
// fraction of that.
ResultSet SqliteEngine::insertRow(const QString& table, const QString& insertSql,
                                  const QVariantList& values)
{
    execute(insertSql, values);
    return select(QLatin1String("select * from ") + table + QLatin1String(" where rowid = ?"),
                  {qlonglong(sqlite3_last_insert_rowid(db_))});
}

QVariant SqliteEngine::scalar(const QString& sql, const QVariantList& values)
{
    BoundTexts texts;
    sqlite3_stmt* st = bound(sql, values, texts);
    Step step(st, stepping_);
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW)
        return columnValue(st, 0);
    if (rc != SQLITE_DONE)
        fail(rc);
    return QVariant();
}

void SqliteEngine::selectEach(const QString& sql, const QVariantList& values,
                              const std::function<void(const RowReader&)>& onRow)
{
    BoundTexts texts;
    sqlite3_stmt* st = bound(sql, values, texts);
    Step step(st, stepping_);
    const StatementReader reader(st);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        onRow(reader);
    if (rc != SQLITE_DONE)
        fail(rc);
}

void SqliteEngine::executeEach(const QString& sql, qsizetype count,
                               const std::function<void(qsizetype, RowBinder&)>& bind,
                               const std::function<void(qsizetype, const OvError&)>& refused)
{
    sqlite3_stmt* st = statement(sql);
    StatementBinder binder(st);
    // The texts bound last live in the binder: none stays bound past it,
    // cleared once the statement has been reset.
    struct ClearBindings
    {
        sqlite3_stmt* st;
        ~ClearBindings() { sqlite3_clear_bindings(st); }
    } clearBindings{st};
    Step step(st, stepping_);
    for (qsizetype i = 0; i < count; ++i) {
        bind(i, binder);
        const int rc = sqlite3_step(st);
        sqlite3_reset(st);
        if (rc == SQLITE_DONE || rc == SQLITE_ROW)
            continue;
        try {
            fail(rc);
        } catch (const OvError& e) {
            if (e.number() == ErrorNumbers::CommandTimeout)
                throw;
            refused(i, e);
        }
    }
}

void SqliteEngine::begin()
{
    // Taking the write lock at once: another interface on the same file
    // waits for the whole transaction (up to the busy time-out) instead of
    // failing when its read snapshot turns out too old to write from.
    execute(QStringLiteral("BEGIN IMMEDIATE"), {});
    writing_ = true;
    versionReadWhileWriting_ = false;
}

void SqliteEngine::commit()
{
    writing_ = false;
    execute(QStringLiteral("COMMIT"), {});
}

void SqliteEngine::rollback() noexcept
{
    writing_ = false;
    changedEverything();
    if (!db_ || sqlite3_get_autocommit(db_))
        return; // nothing begun, or SQLite has already undone it
    try {
        execute(QStringLiteral("ROLLBACK"), {});
    } catch (const OvError&) {
        // nothing left to undo
    }
}

void SqliteEngine::deadlineArmed(int)
{
    if (progressHandlerInstalled_ || !db_)
        return;
    sqlite3_progress_handler(db_, ProgressSteps, &onProgress, this);
    progressHandlerInstalled_ = true;
}

bool SqliteEngine::atRest() const
{
    // Every statement is stepped under a Step and reset when it ends: one
    // that is not running holds no snapshot.
    return db_ && sqlite3_get_autocommit(db_) && stepping_ == 0;
}

QStringList SqliteEngine::tables()
{
    QStringList names;
    const ResultSet rs =
        select(QStringLiteral("select name from sqlite_master where type = "
                              "'table' and name not like 'sqlite\\_%' escape '\\'"),
               {});
    for (const auto& row : rs.rows)
        names << row[0].toString();
    return names;
}

QStringList SqliteEngine::primaryKey(const QString& table)
{
    QStringList names;
    const ResultSet rs = select(
        QStringLiteral("select name from pragma_table_info(?) where pk > 0 order by pk"), {table});
    for (const auto& row : rs.rows)
        names << row[0].toString();
    return names;
}

QString SqliteEngine::quoteIdentifier(const QString& name) const
{
    if (name.isEmpty() || (name.startsWith(u'"') && name.endsWith(u'"')))
        return name;
    // Most names have nothing to escape.
    if (std::none_of(name.cbegin(), name.cend(), [](QChar c) { return c == u'"' || c == u'.'; })) {
        QString quoted;
        quoted.reserve(name.size() + 2);
        quoted += u'"';
        quoted += name;
        quoted += u'"';
        return quoted;
    }
    QString quoted = name;
    quoted.replace(u'"', QLatin1String("\"\""));
    quoted.replace(u'.', QLatin1String("\".\""));
    return u'"' + quoted + u'"';
}

void SqliteEngine::createFunction(const QByteArray& name, QString (*function)(const QString&))
{
    if (!db_)
        throw Errors::connectionClosed();
    if (sqlite3_create_function_v2(db_, name.constData(), 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                   reinterpret_cast<void*>(function), &callTextFunction, nullptr,
                                   nullptr, nullptr) != SQLITE_OK)
        throw OvError(ErrorNumbers::CommandFailed, QString::fromUtf8(sqlite3_errmsg(db_)));
}

} // namespace ovhl7
