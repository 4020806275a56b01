/*
 * Runs transactions that nest on one connection. Only the outermost Transaction begins and ends
 * the real one; inner ones only move the connection's depth count. On SQLite the BEGIN, COMMIT and
 * ROLLBACK statements are stepped on the handle. On an open PostgreSQL connection the begin is
 * deferred to the connection. Otherwise the Qt driver's transaction calls are used. The destructor
 * rolls back whatever was not committed.
 */
#include "common/Transaction.h"

#include "common/Connection.h"
#include "common/DatabaseError.h"

#include <QSqlError>
#include <algorithm>
#include <sqlite3.h>

namespace ovhl7 {

namespace {

// SQLite: the three statements prepared once on the handle (the driver
// parses and prepares each one afresh). False when the driver is to run it;
// otherwise rc is SQLite's answer.
bool runOnHandle(Connection& c, const QString& sql, int& rc)
{
    if (c.backend() != Backend::SQLite || !c.isOpen())
        return false;
    sqlite3_stmt* st = nullptr;
    try {
        st = c.sqliteStatement(sql);
    } catch (const OvError&) {
        return false;
    }
    if (!st)
        return false;
    rc = sqlite3_step(st);
    // A statement that returns a row still counts as done here. The reset lets the cached
    // statement be stepped again.
    if (rc == SQLITE_ROW)
        rc = SQLITE_DONE;
    sqlite3_reset(st);
    return true;
}

const QString Begin = QStringLiteral("BEGIN");
const QString Commit = QStringLiteral("COMMIT");
const QString Rollback = QStringLiteral("ROLLBACK");

void rollbackWork(Connection& c)
{
    int rc = SQLITE_OK;
    if (!runOnHandle(c, Rollback, rc))
        c.database().rollback();
    c.rolledBack();
}

} // namespace

Transaction::Transaction(Connection& connection)
    : connection_(connection), outermost_(connection.transactionDepth() == 0)
{
    if (outermost_) {
        int rc = SQLITE_OK;
        if (runOnHandle(connection_, Begin, rc)) {
            if (rc != SQLITE_DONE)
                throw sqliteError(connection_, rc);
        } else if (connection_.backend() == Backend::PostgreSQL && connection_.isOpen()) {
            // Nothing is sent yet. When dropDeferredBegin later answers true, commit and rollback
            // send no statement either.
            connection_.deferBegin();
        } else if (!connection_.database().transaction()) {
            throw databaseError(connection_, connection_.database().lastError());
        }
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
    int rc = SQLITE_OK;
    if (runOnHandle(connection_, Commit, rc)) {
        if (rc != SQLITE_DONE) {
            // The error is built before the rollback so that it describes the failed commit.
            const OvError error = sqliteError(connection_, rc);
            rollbackWork(connection_);
            throw error;
        }
    } else if (!connection_.database().commit()) {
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
    // An inner transaction rolls back nothing itself; the outermost one's end decides.
    if (outermost_ && !connection_.dropDeferredBegin())
        rollbackWork(connection_);
}

} // namespace ovhl7
