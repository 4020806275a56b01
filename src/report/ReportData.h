#pragma once

#include "db/ResultSet.h"
#include "report/ReportTemplate.h"

#include <QMap>
#include <QString>

namespace ovhl7 {

class Connection;

// The rows of each query of a report, by query name (as written in the
// template).
using ReportData = QMap<QString, ResultSet>;

// The query's SQL with every "@AbstractID" (any case) turned into a
// positional parameter, and how many there are: the identifier is bound,
// never written into the text.
struct BoundQuery
{
    QString sql;
    int parameterCount = 0;
};
BoundQuery bindAbstractId(const QString& sql);

// Runs every query of the report for one abstract. A query the database
// refuses throws OvError naming the query.
ReportData runReportQueries(Connection& connection, const ReportTemplate& report,
                            qint32 abstractId);

} // namespace ovhl7
