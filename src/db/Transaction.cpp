/*
 * Nested Transaction objects share the connection's transactionDepth_: only the one made at depth
 * zero begins, commits or rolls back on the engine, and each object lowers the depth once, at its
 * first commit or rollback.
 */
#include "db/Transaction.h"

#include "db/Connection.h"
#include "db/SqlEngine.h"

#include <algorithm>

namespace ovhl7 {

Transaction::Transaction(Connection& connection)
    : connection_(connection), outermost_(connection.transactionDepth_ == 0)
{
    if (outermost_)
        connection_.engine().begin();
    ++connection_.transactionDepth_;
}

Transaction::~Transaction()
{
    rollback();
}

void Transaction::finish()
{
    finished_ = true;
    // The connection may have been closed (and its count reset) meanwhile.
    connection_.transactionDepth_ = std::max(0, connection_.transactionDepth_ - 1);
}

void Transaction::commit()
{
    if (finished_)
        return;
    finish();
    // An inner object only gives back its depth; the outermost one's commit decides.
    if (!outermost_)
        return;
    SqlEngine& engine = connection_.engine();
    try {
        engine.commit();
    } catch (...) {
        // A failed commit is rolled back before the error is passed on.
        engine.rollback();
        throw;
    }
}

void Transaction::rollback() noexcept
{
    if (finished_)
        return;
    finish();
    if (outermost_ && connection_.isOpen())
        connection_.engine().rollback();
}

} // namespace ovhl7
