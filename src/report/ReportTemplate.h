#pragma once

#include <QString>
#include <QVector>

namespace ovhl7 {

// One named query of a report: its rows fill the layout's placeholders.
struct ReportQuery
{
    QString name;
    QString sql; // "@AbstractID" marks where the abstract's identifier is bound
};

// A voucher report as a site edits it in HL7Report.rpt: plain text in
// sections. "[query NAME]" starts the SQL text of a query, "[layout]" the
// HTML layout, which runs to the end of the file. Lines beginning with "#"
// before the layout are comments.
struct ReportTemplate
{
    QVector<ReportQuery> queries;
    QString layout;

    // Throws OvError naming the line when the text is not a report.
    static ReportTemplate parse(const QString& text);
    // Throws OvError when the file cannot be read or parsed.
    static ReportTemplate read(const QString& path);
};

} // namespace ovhl7
