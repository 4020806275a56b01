#pragma once

#include "db/Connection.h"

#include <QString>

namespace ovhl7 {

// The few places where the engines spell the same thing differently, so
// that one SQL text serves every backend.

// "select <body>" limited to its first row: "select top 1 <body>" on SQL
// Server, "select <body> limit 1" elsewhere. body begins with the select
// list and may end with an order by.
QString selectFirst(Backend backend, const QString& body);

// The first of expression and fallback that is not null: isnull(...) on SQL
// Server, coalesce(...) elsewhere.
QString ifNull(Backend backend, const QString& expression, const QString& fallback);

// Concatenation of two text expressions: + on SQL Server, || elsewhere.
QString concat(Backend backend, const QString& left, const QString& right);

// A function of the database's own (GetDateString, GetTimeString) as SQL
// names it: owner-qualified on SQL Server ("dbo.GetDateString").
QString databaseFunction(Backend backend, const QString& name);

} // namespace ovhl7
