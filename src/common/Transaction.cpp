#include "common/Transaction.h"

#include "common/Connection.h"
#include "common/DatabaseError.h"

#include <QSqlError>
#include <algorithm>

namespace ovhl7 {

Transaction::Transaction(Connection& connection)
    : connection_(connection), outermost_(connection.transactionDepth() == 0)
{
    if (outermost_ && !connection_.database().transaction())
        throw databaseError(connection_, connection_.database().lastError());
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
    if (outermost_ && !connection_.database().commit()) {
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
    if (outermost_) {
        connection_.database().rollback();
        connection_.rolledBack();
    }
}

} // namespace ovhl7
