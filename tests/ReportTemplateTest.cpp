/*
 * Checks the report template pieces in isolation. Parsing splits the text into named query
 * sections and one layout, and refuses bad text with the offending line number. bindAbstractId
 * turns the @AbstractID name into positional parameters. renderReport fills placeholders and
 * repeats sections over the rows of a ReportData. The remaining tests check that the built-in
 * default report parses, and how copiesFromText converts a copies count.
 */
#include "report/ReportTemplate.h"

#include "db/OvError.h"
#include "report/DefaultReport.h"
#include "report/PrintHL7Report.h"
#include "report/ReportData.h"
#include "report/ReportRenderer.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace ovhl7;

namespace {

TEST(ReportTemplateTest, ReadsQueriesAndLayout)
{
    // The input mixes CRLF and LF, has '#' lines before the first section and inside SQL, and
    // spells one header "QUERY". Parsing must accept all of this.
    const ReportTemplate r = ReportTemplate::parse("# a comment\r\n"
                                                   "\r\n"
                                                   "[query abstract]\r\n"
                                                   "select 1\r\n"
                                                   "# not part of the SQL\r\n"
                                                   "  from x where id = @AbstractID\r\n"
                                                   "[QUERY rows]\n"
                                                   "select 2\n"
                                                   "[layout]\n"
                                                   "<p>{{abstract.A}}</p>\n"
                                                   "# kept: the layout is HTML to the end\n");
    ASSERT_EQ(r.queries.size(), 2);
    EXPECT_EQ(r.queries[0].name, "abstract");
    // The SQL comes back with "\n" line ends, the '#' line dropped and the indentation of "  from"
    // kept.
    EXPECT_EQ(r.queries[0].sql, "select 1\n  from x where id = @AbstractID\n");
    EXPECT_EQ(r.queries[1].name, "rows");
    // Unlike SQL, the layout keeps its '#' lines, because everything after [layout] is taken as
    // written.
    EXPECT_EQ(r.layout, "<p>{{abstract.A}}</p>\n# kept: the layout is HTML to the end\n");
}

TEST(ReportTemplateTest, RefusesWhatIsNoReportNamingTheLine)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"[query a]\nselect 1\n", "line 3: no [layout] section"},
        {"select 1\n[layout]\n<p/>", "line 1: text outside a [query NAME] or [layout] section"},
        {"[query a]\n\n[layout]\n<p/>", "line 1: query a has no SQL"},
        {"[query a]\nselect 1\n[query A]\nselect 2\n[layout]\nx",
         "line 3: query A is defined twice"},
        {"[query a]\nselect 1\n[layout]\n  \n", "line 3: the layout is empty"},
        {"[query a b]\nselect 1\n[layout]\nx", "line 1: text outside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ReportTemplate::parse(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const OvError& e) {
            // Every message must start with the "Report template, " prefix followed by the case's
            // text; the last case gives only the start of its message.
            EXPECT_TRUE(e.description().startsWith(QStringLiteral("Report template, ") + c.message))
                << e.description().toStdString();
        }
    }
}

TEST(ReportTemplateTest, AbstractIdBecomesABoundParameter)
{
    const BoundQuery b =
        bindAbstractId("select * from t where a = @AbstractID or b = @abstractid or c = "
                       "'@AbstractIDs' and d = @AbstractIDx");
    // Both case spellings of the bare name become "?", while the quoted '@AbstractIDs' and
    // @AbstractIDx stay as written, so the count is 2.
    EXPECT_EQ(b.sql, "select * from t where a = ? or b = ? or c = '@AbstractIDs' and d = "
                     "@AbstractIDx");
    EXPECT_EQ(b.parameterCount, 2);
}

ReportData sample()
{
    ReportData d;
    // The last name holds the ', & and < > characters to check HTML escaping.
    d.insert("abstract", ResultSet{{"ChartNumber", "LastName"}, {{"C100", "O'Hara & <Sons>"}}});
    // The third diagnosis row has a null code, to check how null renders.
    d.insert("diagnoses", ResultSet{{"DiagnosisCode", "DiagnosisType"},
                                    {{"J18.9", "M"}, {"E11.9", "1"}, {QVariant(), "2"}}});
    // A query with a column but no rows.
    d.insert("empty", ResultSet{{"X"}, {}});
    return d;
}

TEST(ReportTemplateTest, FillsPlaceholdersAndRepeatsSections)
{
    const QString html =
        renderReport("<h1>{{abstract.ChartNumber}}</h1><p>{{ ABSTRACT.lastname }}</p>"
                     "{{#diagnoses}}[{{DiagnosisType}}:{{diagnosisCode}} of "
                     "{{abstract.ChartNumber}}]{{/diagnoses}}"
                     "<i>{{diagnoses.DiagnosisCode}}</i>"
                     "{{#empty}}never {{X}}{{/empty}}({{empty.X}})",
                     sample());
    // Query and column names match regardless of case, and blanks inside braces are allowed.
    // Values are HTML-escaped except the apostrophe. A section repeats once per row, and a bare
    // column name inside it reads the current row. query.column outside a section reads the first
    // row (J18.9). Null renders as nothing, and a section over the empty query renders nothing at
    // all.
    EXPECT_EQ(html, "<h1>C100</h1><p>O'Hara &amp; &lt;Sons&gt;</p>"
                    "[M:J18.9 of C100][1:E11.9 of C100][2: of C100]"
                    "<i>J18.9</i>()");
}

TEST(ReportTemplateTest, NestedSectionsOfTheSameQueryCloseInOrder)
{
    const QString html = renderReport(
        "{{#abstract}}<{{#diagnoses}}{{DiagnosisCode}},{{/diagnoses}}>{{/abstract}}", sample());
    // abstract has one row, so the outer section renders once. Inside it the three diagnosis rows
    // each add a code and a comma; the null code leaves ",,".
    EXPECT_EQ(html, "<J18.9,E11.9,,>");
}

TEST(ReportTemplateTest, RefusesPlaceholdersThatNameNothing)
{
    struct Case
    {
        const char* layout;
        const char* message;
    };
    // Columns are checked even in a section whose query has no rows ({{#empty}}{{Nope}}), so
    // checking goes by the column list and not by rendered rows. Messages are matched with
    // contains, so the text may sit inside a longer description.
    const Case cases[] = {
        {"{{abstract.Missing}}", "Report placeholder {{abstract.Missing}}: no column Missing"},
        {"{{nowhere.X}}", "Report placeholder {{nowhere.X}}: no query nowhere"},
        {"{{ChartNumber}}", "Report placeholder {{ChartNumber}}: a column outside a section"},
        {"{{#diagnoses}}{{Nope}}{{/diagnoses}}", "Report placeholder {{Nope}}: no column Nope"},
        {"{{#empty}}{{Nope}}{{/empty}}", "Report placeholder {{Nope}}: no column Nope"},
        {"{{#diagnoses}} open", "Report placeholder {{#diagnoses}}: section not closed"},
        {"{{/diagnoses}}", "Report placeholder {{/diagnoses}}: closes no open section"},
        {"{{abstract.ChartNumber", "no closing }}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        try {
            renderReport(c.layout, sample());
            ADD_FAILURE() << "rendered";
        } catch (const OvError& e) {
            EXPECT_TRUE(e.description().contains(c.message)) << e.description().toStdString();
        }
    }
}

TEST(ReportTemplateTest, DefaultReportParsesAndNamesItsQueries)
{
    const ReportTemplate r = ReportTemplate::parse(defaultReportText());
    QStringList names;
    for (const ReportQuery& q : r.queries) {
        names << q.name;
        // Each default query must use @AbstractID exactly once, as one bound parameter.
        EXPECT_EQ(bindAbstractId(q.sql).parameterCount, 1) << q.name.toStdString();
    }
    // The order of names is the order of the query sections in the default text.
    EXPECT_EQ(names, QStringList({"abstract", "diagnoses", "providers"}));
}

TEST(ReportTemplateTest, CopiesConvertLikeA16BitInteger)
{
    struct Case
    {
        const char* text;
        int copies; // -1: type mismatch, -2: overflow
    };
    // Blanks around the number are ignored. Halves round to the even neighbour: 2.5 gives 2 and
    // 3.5 gives 4. Empty or non-numeric text is a type mismatch. Anything beyond the signed 16-bit
    // range, such as 32768 or -40000, overflows, while 32767 still fits.
    const Case cases[] = {{"1", 1},         {" 3 ", 3},    {"2.5", 2},    {"3.5", 4},
                          {"0", 0},         {"", -1},      {"two", -1},   {"2x", -1},
                          {"32767", 32767}, {"32768", -2}, {"-40000", -2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            EXPECT_EQ(copiesFromText(c.text), c.copies);
        } catch (const OvError& e) {
            // The error number has to match what the case's negative code stands for, and a case
            // with a real count must not throw at all.
            EXPECT_EQ(e.number(),
                      c.copies == -1 ? ErrorNumbers::TypeMismatch : ErrorNumbers::Overflow);
            EXPECT_LT(c.copies, 0) << e.description().toStdString();
        }
    }
}

} // namespace
