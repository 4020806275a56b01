#include "db/Transaction.h"

#include "db/Connection.h"
#include "db/DatabaseError.h"
#include "db/SqliteSql.h"

#include <QSqlError>
#include <algorithm>

namespace ovhl7 {

namespace {

// SQLite runs the three through its own handle (prepared once; the driver
// parses and prepares each one afresh); the driver runs them elsewhere.
const QString Begin = QStringLiteral("BEGIN");
const QString Commit = QStringLiteral("COMMIT");
const QString Rollback = QStringLiteral("ROLLBACK");

void rollbackWork(Connection& c) noexcept
{
    try {
        if (!sqliteExecute(c, Rollback, {}))
            c.database().rollback();
    } catch (const OvError&) {
        // nothing left to undo
    }
    c.rolledBack();
}

} // namespace

Transaction::Transaction(Connection& connection)
    : connection_(connection), outermost_(connection.transactionDepth() == 0)
{
    if (outermost_) {
        if (connection_.backend() == Backend::PostgreSQL && connection_.isOpen())
            connection_.deferBegin();
        else if (!sqliteExecute(connection_, Begin, {}) && !connection_.database().transaction())
            throw databaseError(connection_, connection_.database().lastError());
    }
    connection_.setTransactionDepth(connection_.transactionDepth() + 1);
}

Transaction::~Transaction()
{
    rollback();
}

void Transaction::finish()
{
    finished_ = true;
    // The connection may have been closed (and its count reset) meanwhile.
    connection_.setTransactionDepth(std::max(0, connection_.transactionDepth() - 1));
}

void Transaction::commit()
{
    if (finished_)
        return;
    finish();
    if (!outermost_ || connection_.dropDeferredBegin())
        return;
    try {
        if (sqliteExecute(connection_, Commit, {}))
            return;
    } catch (const OvError&) {
        rollbackWork(connection_);
        throw;
    }
    if (!connection_.database().commit()) {
        const OvError error = databaseError(connection_, connection_.database().lastError());
        connection_.database().rollback();
        connection_.rolledBack();
        throw error;
    }
}

void Transaction::rollback() noexcept
{
    if (finished_)
        return;
    finish();
    if (outermost_ && !connection_.dropDeferredBegin())
        rollbackWork(connection_);
}

} // namespace ovhl7
