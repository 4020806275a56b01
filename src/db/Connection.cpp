/*
 * Keeps one SQL engine per connection and routes the catalogue calls through engine(), which
 * throws the closed-connection error when none is open. The deadline state armed here is read back
 * by the engine through its owner pointer.
 */
#include "db/Connection.h"

#include "db/OvError.h"
#include "db/SqlEngine.h"

namespace ovhl7 {

bool SqlEngine::deadlinePassed() const
{
    // Without an owner, the engine has no deadline to miss.
    return owner_ && owner_->deadlineExpired();
}

ResultSet SqlEngine::callProcedure(const QString& name, QVector<Parameter>&)
{
    throw OvError(ErrorNumbers::CommandFailed,
                  QStringLiteral("Could not find stored procedure '%1'.").arg(name));
}

Connection::Connection() = default;

Connection::~Connection()
{
    close();
}

bool Connection::isOpen() const
{
    return engine_ && engine_->isOpen();
}

void Connection::close()
{
    if (engine_)
        engine_->close();
    engine_.reset();
    // Closing drops cached values and forgets Transaction nesting and the deadline, so a
    // reattached engine starts clean.
    cache_.clear();
    transactionDepth_ = 0;
    armed_ = false;
}

void Connection::attach(std::unique_ptr<SqlEngine> engine, const ProcedureRegistry* procedures)
{
    // The previous engine is closed first. A null engine leaves the connection closed, with the
    // SQLite backend.
    close();
    engine_ = std::move(engine);
    backend_ = engine_ ? engine_->backend() : Backend::SQLite;
    procedures_ = procedures;
    if (engine_)
        engine_->setOwner(this);
}

SqlEngine& Connection::engine()
{
    if (!isOpen())
        throw Errors::connectionClosed();
    return *engine_;
}

void Connection::armDeadline()
{
    armed_ = commandTimeout_ > 0;
    // 300 seconds gives a 300000 ms timer. 0 disarms, and the engine is still told 0.
    deadline_ = armed_ ? QDeadlineTimer(qint64(commandTimeout_) * 1000) : QDeadlineTimer::Forever;
    if (isOpen())
        engine_->deadlineArmed(commandTimeout_ * 1000);
}

bool Connection::deadlineExpired() const
{
    return armed_ && deadline_.hasExpired();
}

QStringList Connection::tables()
{
    return engine().tables();
}

QStringList Connection::primaryKey(const QString& table)
{
    return engine().primaryKey(table);
}

QString Connection::quoteIdentifier(const QString& name)
{
    return engine().quoteIdentifier(name);
}

void Connection::createFunction(const QByteArray& name, QString (*function)(const QString&))
{
    engine().createFunction(name, function);
}

bool Connection::atRest() const
{
    return isOpen() && transactionDepth_ == 0 && engine_->atRest();
}

} // namespace ovhl7
