#pragma once

namespace ovhl7 {

class Connection;
class ProcedureRegistry;

// The reference abstracting database that the embedded backends (SQLite,
// PostgreSQL) provide: schema, demo site data and the stored procedures,
// written once for both engines.

// True when the connected database already holds the reference schema.
bool hasReferenceSchema(Connection& connection);

// Creates the schema and the demo site data in an empty database. Throws
// OvError on failure (nothing half-created is left behind on SQLite).
void createReferenceDatabase(Connection& connection);

// Per-connection set-up the procedures need (e.g. the GetDateString and
// GetTimeString functions on SQLite, which live in the connection).
void prepareReferenceConnection(Connection& connection);

// The procedures of the reference database, by name.
const ProcedureRegistry& referenceProcedures();

} // namespace ovhl7
