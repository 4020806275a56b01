#pragma once

#include "db/ResultSet.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

namespace ovhl7 {

class Connection;

// Plain SQL on a connection, every value bound by position ("?"). The texts
// are prepared once per connection and reused. Failures throw OvError (see
// databaseError), a time-out included. These are what the embedded
// procedures are written with.

// All rows of a query, held client side.
ResultSet sqlSelect(Connection& connection, const QString& sql, const QVariantList& values = {});

// A statement without rows; returns the number of rows it changed.
int sqlExecute(Connection& connection, const QString& sql, const QVariantList& values = {});

// The first column of the first row, or null when there is no row.
QVariant sqlScalar(Connection& connection, const QString& sql, const QVariantList& values = {});

} // namespace ovhl7
