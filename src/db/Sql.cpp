/*
 * Connects the free Sql functions to the connection's engine. Each one puts a Connection::Deadline
 * on the connection and then passes its arguments unchanged to the matching SqlEngine method. The
 * deadline object lives until that call returns or throws, so the statement runs inside it. For
 * the Each forms, every onRow, bind and refused callback also runs inside it.
 */
#include "db/Sql.h"

#include "db/Connection.h"
#include "db/SqlEngine.h"

namespace ovhl7 {

ResultSet sqlSelect(Connection& connection, const QString& sql, const QVariantList& values)
{
    Connection::Deadline deadline(connection);
    return connection.engine().select(sql, values);
}

ResultSet sqlInsertRow(Connection& connection, const QString& table, const QString& insertSql,
                       const QVariantList& values)
{
    Connection::Deadline deadline(connection);
    // On SQLite the engine runs the insert and then reads the row back by its rowid. The default
    // engine method instead appends " returning *" to insertSql.
    return connection.engine().insertRow(table, insertSql, values);
}

int sqlExecute(Connection& connection, const QString& sql, const QVariantList& values)
{
    Connection::Deadline deadline(connection);
    return connection.engine().execute(sql, values);
}

QVariant sqlScalar(Connection& connection, const QString& sql, const QVariantList& values)
{
    Connection::Deadline deadline(connection);
    return connection.engine().scalar(sql, values);
}

void sqlSelectEach(Connection& connection, const QString& sql, const QVariantList& values,
                   const std::function<void(const RowReader&)>& onRow)
{
    Connection::Deadline deadline(connection);
    connection.engine().selectEach(sql, values, onRow);
}

void sqlExecuteEach(Connection& connection, const QString& sql, qsizetype count,
                    const std::function<void(qsizetype, RowBinder&)>& bind,
                    const std::function<void(qsizetype, const OvError&)>& refused)
{
    Connection::Deadline deadline(connection);
    connection.engine().executeEach(sql, count, bind, refused);
}

} // namespace ovhl7
