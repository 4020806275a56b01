#pragma once

#include "db/ResultSet.h"
#include "db/SqlEngine.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

namespace ovhl7 {

class Connection;

// Plain SQL on a connection, every value bound by position ("?"). The texts
// are prepared once per connection and reused. Failures throw OvError (see
// SqlEngine), a time-out included. These are what the embedded
// procedures are written with.

// All rows of a query, held client side.
ResultSet sqlSelect(Connection& connection, const QString& sql, const QVariantList& values = {});
// Runs an insert of one row (without `returning`) into table and gives back
// that row as the table holds it: the keys and defaults that the database
// assigned.
ResultSet sqlInsertRow(Connection& connection, const QString& table, const QString& insertSql,
                       const QVariantList& values);

// A statement without rows; returns the number of rows it changed.
int sqlExecute(Connection& connection, const QString& sql, const QVariantList& values = {});

// The first column of the first row, or null when there is no row.
QVariant sqlScalar(Connection& connection, const QString& sql, const QVariantList& values = {});

// The rows of a query handed to onRow one at a time, for readers of many
// rows that keep only what they need.
void sqlSelectEach(Connection& connection, const QString& sql, const QVariantList& values,
                   const std::function<void(const RowReader&)>& onRow);

// One statement run for each of count rows, bound by bind, for writers of
// many rows. A row that the database refuses goes to refused (on SQLite it
// undoes only itself; on PostgreSQL it aborts the transaction, so callers
// there take another way); a lost connection or the time-out throws.
void sqlExecuteEach(Connection& connection, const QString& sql, qsizetype count,
                    const std::function<void(qsizetype, RowBinder&)>& bind,
                    const std::function<void(qsizetype, const OvError&)>& refused);

} // namespace ovhl7
