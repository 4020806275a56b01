#pragma once

#include "report/ReportData.h"

#include <QString>

namespace ovhl7 {

// Fills a report layout with the rows of its queries:
//   {{query.Column}}   the column of the query's current row: inside the
//                      query's own section the row being repeated, elsewhere
//                      its first row (empty when it has none);
//   {{Column}}         the column of the innermost section's row;
//   {{#query}}...{{/query}}  repeated once per row of the query.
// Column names compare without regard to case (databases differ in how they
// return them); values are HTML-escaped, dates as yyyy-MM-dd (as the
// embedded database keeps them as text). A placeholder naming no query or
// no column, or a section left open, throws OvError naming it.
QString renderReport(const QString& layout, const ReportData& data);

} // namespace ovhl7
