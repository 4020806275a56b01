#pragma once

#include <functional>

namespace ovhl7 {

class Connection;
class ProcedureRegistry;

// What an embedded database (SQLite, PostgreSQL) is made of, as vdb needs
// it: whether a database already holds it, how to create it in an empty
// one, what each new connection needs, and the procedures that run on it.
// The program uses referenceSchema(); tests bring small ones of their own.
// Every member may be left empty.
struct EmbeddedSchema
{
    std::function<bool(Connection&)> hasSchema;
    std::function<void(Connection&)> create; // throws OvError
    std::function<void(Connection&)> prepare;
    const ProcedureRegistry* procedures = nullptr;
};

} // namespace ovhl7
