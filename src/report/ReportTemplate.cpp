/*
 * Parses the text of a report file, line by line, into named SQL queries and an HTML layout. A
 * query header starts a new ReportQuery that collects the lines after it; the first [layout]
 * header ends parsing and takes the rest of the text as it is. read loads the file as UTF-8 and
 * hands it to parse, and every rejection is an OvError citing a line number counted from 1.
 */
#include "report/ReportTemplate.h"

#include "db/OvError.h"

#include <QFile>
#include <QRegularExpression>

namespace ovhl7 {

namespace {

OvError badReport(int line, const QString& what)
{
    return OvError(ErrorNumbers::Generic,
                   QStringLiteral("Report template, line %1: %2").arg(line).arg(what));
}

} // namespace

ReportTemplate ReportTemplate::parse(const QString& text)
{
    // \w+ takes letters, digits and underscores and the header must fill the line; "[query
    // my-list]" is no header and after another query becomes part of its SQL.
    static const QRegularExpression queryHeader(QStringLiteral("^\\[query\\s+(\\w+)\\]\\s*$"),
                                                QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression layoutHeader(QStringLiteral("^\\[layout\\]\\s*$"),
                                                 QRegularExpression::CaseInsensitiveOption);
    ReportTemplate report;
    QStringList lines = text.split(QLatin1Char('\n'));
    ReportQuery* current = nullptr;
    int queryLine = 0;
    // Run when the next header or the layout starts; queryLine points the error at the query's own
    // header line.
    auto finishQuery = [&] {
        if (current && current->sql.trimmed().isEmpty())
            throw badReport(queryLine, QStringLiteral("query %1 has no SQL").arg(current->name));
    };
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        // CR of CRLF endings is dropped from lines kept as SQL; the layout is joined from the
        // lines as read, CRs included.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (layoutHeader.match(line).hasMatch()) {
            finishQuery();
            // Lines starting with "#" are not skipped here, since the layout is taken whole.
            report.layout = lines.mid(i + 1).join(QLatin1Char('\n'));
            if (report.layout.trimmed().isEmpty())
                throw badReport(i + 1, QStringLiteral("the layout is empty"));
            return report;
        }
        if (const auto m = queryHeader.match(line); m.hasMatch()) {
            finishQuery();
            const QString name = m.captured(1);
            for (const ReportQuery& q : report.queries) {
                if (q.name.compare(name, Qt::CaseInsensitive) == 0)
                    throw badReport(i + 1, QStringLiteral("query %1 is defined twice").arg(name));
            }
            report.queries.append({name, QString()});
            current = &report.queries.last();
            queryLine = i + 1;
            continue;
        }
        // Skipped inside a query too, so an SQL line starting with "#" is dropped.
        if (line.trimmed().startsWith(QLatin1Char('#')))
            continue;
        if (current) {
            current->sql += line + QLatin1Char('\n');
        } else if (!line.trimmed().isEmpty()) {
            throw badReport(i + 1, QStringLiteral("text outside a [query NAME] or [layout] "
                                                  "section"));
        }
    }
    // Reached only when no [layout] header was seen; the error cites the last line.
    throw badReport(lines.size(), QStringLiteral("no [layout] section"));
}

ReportTemplate ReportTemplate::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Errors::pathFileAccess(path, file.errorString());
    return parse(QString::fromUtf8(file.readAll()));
}

} // namespace ovhl7
