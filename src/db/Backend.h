#pragma once

namespace ovhl7 {

// Which engine serves the abstracting database.
enum class Backend
{
    SQLite,
    PostgreSQL,
    SqlServer
};

} // namespace ovhl7
