/*
 * Expands a layout's {{...}} tags against query results in one left-to-right pass. render copies
 * literal text and, for each tag, either resolves a column through placeholder and columnValue or,
 * for a {{#name}} section, finds the matching close with sectionEnd and renders the body
 * recursively once per row. The Scope stack, pushed and popped around each body, is the only state
 * passed between calls and tells column tags which row they stand on. Every error is an OvError
 * built by badPlaceholder.
 */
#include "report/ReportRenderer.h"

#include "db/OvError.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QVector>

namespace ovhl7 {

namespace {

const QString Open = QStringLiteral("{{");
const QString Close = QStringLiteral("}}");

// One open section: the query's name as stored in the data, its rows, and the row being rendered,
// which is -1 while an empty query's body is only checked.
struct Scope
{
    QString query;
    const ResultSet* rows;
    int row;
};

OvError badPlaceholder(const QString& tag, const QString& why)
{
    return OvError(ErrorNumbers::ItemNotFound,
                   QStringLiteral("Report placeholder {{%1}}: %2").arg(tag, why));
}

// A linear scan, since names compare ignoring case; exactName returns the stored spelling so
// placeholder can compare Scope.query exactly.
const ResultSet* findQuery(const ReportData& data, const QString& name, QString* exactName)
{
    for (auto it = data.cbegin(); it != data.cend(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) {
            *exactName = it.key();
            return &it.value();
        }
    }
    return nullptr;
}

QString display(const QVariant& value)
{
    // A null column prints as empty text, not as a zero or default date.
    if (value.isNull())
        return {};
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        // ISO gives yyyy-MM-dd, the same form the other date types use.
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    default:
        return value.toString();
    }
}

QString columnValue(const QString& tag, const ResultSet& rows, int row, const QString& column)
{
    if (rows.columns.isEmpty() && rows.rows.isEmpty())
        return {}; // a driver that names no columns without rows: nothing to check
    const qsizetype index = [&] {
        for (qsizetype i = 0; i < rows.columns.size(); ++i) {
            if (rows.columns[i].compare(column, Qt::CaseInsensitive) == 0)
                return i;
        }
        return qsizetype(-1);
    }();
    if (index < 0)
        throw badPlaceholder(tag, QStringLiteral("no column %1").arg(column));
    // An out-of-range row, such as -1 during an empty section's check or row 0 of a query with no
    // rows, gives empty text only after the column name has been checked.
    if (row < 0 || row >= rows.rows.size())
        return {};
    // value() gives an invalid QVariant for a row shorter than the column list, which display
    // turns into empty text; escaping makes "<" or "&" in the data show as text.
    return display(rows.rows[row].value(index)).toHtmlEscaped();
}

QString placeholder(const QString& tag, const ReportData& data, const QVector<Scope>& scopes)
{
    const qsizetype dot = tag.indexOf(QLatin1Char('.'));
    // A name without a dot reads the innermost section's row, e.g. {{DiagnosisCode}} inside
    // {{#diagnoses}}.
    if (dot < 0) {
        if (scopes.isEmpty())
            throw badPlaceholder(tag, QStringLiteral("a column outside a section needs its "
                                                     "query's name"));
        const Scope& s = scopes.last();
        return columnValue(tag, *s.rows, s.row, tag);
    }
    const QString queryName = tag.left(dot);
    QString exact;
    const ResultSet* rows = findQuery(data, queryName, &exact);
    if (!rows)
        throw badPlaceholder(tag, QStringLiteral("no query %1").arg(queryName));
    int row = 0;
    // Searching from the innermost section outward, a qualified tag takes the row of the nearest
    // section of its own query, otherwise row 0: {{abstract.ChartNumber}} inside {{#diagnoses}}
    // reads abstract's first row.
    for (auto it = scopes.crbegin(); it != scopes.crend(); ++it) {
        if (it->query == exact) {
            row = it->row;
            break;
        }
    }
    return columnValue(tag, *rows, row, tag.mid(dot + 1));
}

// The position of the "{{/name}}" that closes a section opened before from,
// counting sections of the same name opened in between.
qsizetype sectionEnd(const QString& text, qsizetype from, const QString& name)
{
    const QString opening = Open + QLatin1Char('#') + name + Close;
    const QString closing = Open + QLatin1Char('/') + name + Close;
    // Depth starts at 1 for the section opened before from; only tags written without inner
    // spaces, such as "{{/name}}", are found.
    int depth = 1;
    qsizetype pos = from;
    while (true) {
        const qsizetype nextClose = text.indexOf(closing, pos, Qt::CaseInsensitive);
        if (nextClose < 0)
            return -1;
        const qsizetype nextOpen = text.indexOf(opening, pos, Qt::CaseInsensitive);
        // A same-named opening before the next close nests one level deeper: in
        // "{{#a}}x{{#a}}y{{/a}}z{{/a}}" the scan passes the inner pair and returns the second
        // close.
        if (nextOpen >= 0 && nextOpen < nextClose) {
            ++depth;
            pos = nextOpen + opening.size();
            continue;
        }
        if (--depth == 0)
            return nextClose;
        pos = nextClose + closing.size();
    }
}

QString render(const QString& text, const ReportData& data, QVector<Scope>& scopes)
{
    QString out;
    qsizetype pos = 0;
    while (true) {
        const qsizetype start = text.indexOf(Open, pos);
        if (start < 0) {
            out += text.mid(pos);
            return out;
        }
        out += text.mid(pos, start - pos);
        const qsizetype end = text.indexOf(Close, start + Open.size());
        if (end < 0)
            throw badPlaceholder(text.mid(start + Open.size(), 20),
                                 QStringLiteral("no closing }}"));
        // Trimmed, so "{{ abstract.ChartNumber }}" also works.
        const QString tag = text.mid(start + Open.size(), end - start - Open.size()).trimmed();
        pos = end + Close.size();
        if (tag.startsWith(QLatin1Char('#'))) {
            const QString name = tag.mid(1).trimmed();
            QString exact;
            const ResultSet* rows = findQuery(data, name, &exact);
            if (!rows)
                throw badPlaceholder(tag, QStringLiteral("no query %1").arg(name));
            const qsizetype close = sectionEnd(text, pos, name);
            if (close < 0)
                throw badPlaceholder(tag,
                                     QStringLiteral("section not closed by {{/%1}}").arg(name));
            const QString body = text.mid(pos, close - pos);
            for (int row = 0; row < rows->rows.size(); ++row) {
                // Pushed before and popped after each row, so tags after the section see the outer
                // scopes again.
                scopes.append({exact, rows, row});
                out += render(body, data, scopes);
                scopes.removeLast();
            }
            if (rows->rows.isEmpty()) {
                // Still checked, so that a mistake shows before the first
                // abstract with rows.
                scopes.append({exact, rows, -1});
                render(body, data, scopes);
                scopes.removeLast();
            }
            // Skips the closing tag, whose length is "{{", "/", the name and "}}"; a
            // case-insensitive match still has the name's length.
            pos = close + Open.size() + 1 + name.size() + Close.size();
        } else if (tag.startsWith(QLatin1Char('/'))) {
            // A close reached here matches no section this pass opened, because sectionEnd
            // consumes each matching close.
            throw badPlaceholder(tag, QStringLiteral("closes no open section"));
        } else {
            out += placeholder(tag, data, scopes);
        }
    }
}

} // namespace

QString renderReport(const QString& layout, const ReportData& data)
{
    // It starts with no open section, so an unqualified column outside every section throws.
    QVector<Scope> scopes;
    return render(layout, data, scopes);
}

} // namespace ovhl7
