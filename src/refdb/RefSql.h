#pragma once

#include "common/ResultSet.h"

#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace ovhl7 {

class Connection;

// The few SQL helpers the reference procedures share. Every value is bound;
// a failing statement throws OvError with the database's own description,
// numbered like an error that a stored procedure raises through the
// provider.
namespace RefSql {

constexpr long DatabaseErrorNumber = -2147217900; // provider: error raised by the database

// Prepares, binds (in order) and executes one statement.
QSqlQuery run(Connection& connection, const QString& sql, const QVariantList& values = {});

// Rows of a select. The result set carries the given column names when
// they are given (so callers see the same names on every backend, which
// fold unquoted names differently), else the names the driver reports.
ResultSet select(Connection& connection, const QString& sql, const QVariantList& values = {},
                 const QStringList& columns = {});

// The first column of the first row, or a null value when there is none.
QVariant scalar(Connection& connection, const QString& sql, const QVariantList& values = {});

// Runs a statement without bound values (schema text).
void runDdl(Connection& connection, const QString& sql);

} // namespace RefSql
} // namespace ovhl7
