#pragma once

#include "db/OvError.h"

class QSqlError;

namespace ovhl7 {

class Connection;

// The run-time error for a failure that the database reported: a statement
// stopped by the command time-out becomes ErrorNumbers::CommandTimeout, a
// lost connection ErrorNumbers::ProviderFailure, anything else the
// database's refusal (ErrorNumbers::CommandFailed) with its own text.
OvError databaseError(const Connection& connection, const QSqlError& error);

// The same for a result code of the SQLite library used directly (the
// message is the handle's last one).
OvError sqliteError(const Connection& connection, int resultCode);

// True for the engine's report of a statement cancelled by the time-out
// (PostgreSQL SQLSTATE 57014, SQLite's interrupt).
bool isTimeoutError(const Connection& connection, const QSqlError& error);

} // namespace ovhl7
