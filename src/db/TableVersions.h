#pragma once

#include <QByteArray>
#include <QList>

namespace ovhl7 {

class Connection;

// A PostgreSQL database may number the states of some of its tables, the
// ones that practically never change (settings, code tables): one row per
// table in the version table, whose version triggers set anew in every
// statement that writes the table, committed with it. A connection that
// finds the version table when it opens keeps what it worked out from those
// tables across its transactions for as long as their versions stay the
// same (see QtSqlEngine::changeStamp); other tables, and every table of a
// database without it, only within one transaction.
namespace TableVersions {

// The version table: table_name (lower case) and version, a number that is
// never given twice.
inline constexpr char Table[] = "hl7_table_version";

// The trigger that sets the version of a table is named this followed by
// the table's name. A table whose trigger is missing or disabled has no
// version.
inline constexpr char TriggerPrefix[] = "hl7_version_";

// Creates the version table and its triggers on the given tables (lower-case
// names), each with a first version, in the connection's transaction.
// PostgreSQL only; throws OvError.
void create(Connection& connection, const QList<QByteArray>& tables);

} // namespace TableVersions
} // namespace ovhl7
