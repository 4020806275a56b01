/*
 * Checks what PrintHL7Report returns and prints for one inserted abstract, on a reference database
 * for SQLite and for PostgreSQL. SetUp points the context at the database and at fake printers,
 * writes the default report into the program folder and stores the new AbstractID in the context.
 * Each test sets the printer list with configure, may rewrite the report file, calls print, then
 * checks three things: the returned warning text, the jobs the fake printers recorded and
 * CriticalText. The bad-input test runs all its cases on one fixture, so it resets that shared
 * state before each case.
 */
#include "report/PrintHL7Report.h"

#include "db/Sql.h"
#include "refdb/ReferenceSchema.h"
#include "report/DefaultReport.h"
#include "support/FakePrinters.h"
#include "support/ProgramFolder.h"
#include "support/QtPrinters.h"
#include "support/TestDatabase.h"
#include "support/VoucherAbstract.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace ovhl7;
using ovhl7::test::FakePrinters;
using ovhl7::test::ProgramFolder;
using ovhl7::test::TestDatabase;
using ovhl7::test::VoucherAbstract;

namespace {

// The tests show that for this A08 message print returns empty text and makes no job, even when no
// printers are configured.
const QString Update = "MSH|^~\\&|REG|GENHOSP|OVHL7|ORVANE|20261212093000||ADT^A08|CTRL1|P|2.3\r"
                       "EVN|A08|20261212093000";

// The voucher of one acute abstract, on a reference database of each
// backend, with printers the test installs.
class PrintHL7ReportTest : public ::testing::TestWithParam<Backend>
{
  public: // for the arrangements of the bad-input cases
    // The database is built and required before the context is pointed at it. The AbstractID is
    // inserted last, once the database and its schema exist.
    void SetUp() override
    {
        db = std::make_unique<TestDatabase>(GetParam(), referenceSchema());
        OVHL7_REQUIRE_DATABASE(*db);
        folder.session.printers = &printers;
        folder.ctx.connection = &db->connection();
        folder.ctx.currentDatabase = db->name();
        ASSERT_TRUE(ensureDefaultReport(folder.home()));
        folder.ctx.AbstractID = VoucherAbstract::insert(db->connection());
    }

    // printersConfigured is true exactly when the list is non-empty, so configure({}) models a
    // site with no printers set up.
    void configure(const QVector<PrinterEntry>& list)
    {
        folder.session.settings.printers = list;
        folder.session.settings.printersConfigured = !list.isEmpty();
    }

    // Truncate makes the new text replace the default report completely. A failed ASSERT inside
    // this helper only returns from the helper, not from the calling test.
    void writeReport(const QString& text)
    {
        QFile f(folder.path(reportFileName()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }

    // Passes the context that SetUp prepared. The returned text holds the warnings joined by CRLF,
    // or is empty.
    QString print(const QString& message = VoucherAbstract::admission())
    {
        return PrintHL7Report(folder.ctx, message);
    }

    ProgramFolder folder;
    // These two names are the only printers installed. A configured name must match one of them
    // exactly to print.
    FakePrinters printers{{"OVHL7-PDF", "Office"}};
    std::unique_ptr<TestDatabase> db;
};

TEST_P(PrintHL7ReportTest, NoVoucherDueMeansNothingPrintedAndNoWarning)
{
    // The demo site prints for acute admissions only; without printers
    // there would be a warning if a voucher were due.
    configure({});
    EXPECT_EQ(print(Update), "");
    // With AbstractID -1, even the admission message yields no voucher and no warning.
    folder.ctx.AbstractID = -1;
    EXPECT_EQ(print(), "");
    configure({{"OVHL7-PDF", "1"}});
    EXPECT_EQ(print(Update), "");
    EXPECT_TRUE(printers.jobs.isEmpty());
    EXPECT_EQ(folder.ctx.CriticalText, "");
}

TEST_P(PrintHL7ReportTest, VoucherWithoutPrintersIsAWarning)
{
    configure({});
    EXPECT_EQ(print(), "Warning: No printers setup.");
    EXPECT_TRUE(printers.jobs.isEmpty());
}

TEST_P(PrintHL7ReportTest, PrintsOnEveryInstalledPrinterAndWarnsOfTheOthers)
{
    // Names compare exactly; a printer listed twice prints twice.
    configure({{"Gone", "1"},
               {"OVHL7-PDF", "2"},
               {"ovhl7-pdf", "1"},
               {"Office", "1"},
               {"OVHL7-PDF", "3"}});
    // Warnings follow the order of the configured list and are joined by CRLF with no trailing
    // separator. "ovhl7-pdf" differs only in case, so it is reported as not found.
    EXPECT_EQ(print(), "Warning: Printer Gone not found.\r\nWarning: Printer ovhl7-pdf not found.");
    ASSERT_EQ(printers.jobs.size(), 3);
    // Copies come from each entry's second string, so "2" becomes 2. Jobs keep the order of the
    // list, which is why OVHL7-PDF appears twice.
    const std::pair<QString, int> expected[] = {{"OVHL7-PDF", 2}, {"Office", 1}, {"OVHL7-PDF", 3}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(printers.jobs[i].printer, expected[i].first);
        EXPECT_EQ(printers.jobs[i].copies, expected[i].second);
        // The job title carries the AbstractID the voucher was printed for.
        EXPECT_EQ(printers.jobs[i].title,
                  QStringLiteral("OVHL7 voucher %1").arg(folder.ctx.AbstractID));
    }
    EXPECT_EQ(folder.ctx.CriticalText, "");
}

TEST_P(PrintHL7ReportTest, TheVoucherShowsTheAbstractItWasPrintedFor)
{
    configure({{"OVHL7-PDF", "1"}});
    ASSERT_EQ(print(), "");
    ASSERT_EQ(printers.jobs.size(), 1);
    const QString html = printers.jobs[0].html;
    EXPECT_TRUE(html.contains(VoucherAbstract::Chart));
    // The ampersand in the name is escaped as an HTML entity, while the apostrophe appears
    // unchanged.
    EXPECT_TRUE(html.contains("O'HARA &amp; SONS, JANE")) << html.toStdString();
    EXPECT_TRUE(html.contains("General Hospital inpatients (GENHOSP)"));
    EXPECT_TRUE(html.contains("2026-12-12")) << "the admission date";
    // Diagnoses in their order, each in its own row; the provider.
    const qsizetype first = html.indexOf(VoucherAbstract::FirstDiagnosis);
    const qsizetype second = html.indexOf(VoucherAbstract::SecondDiagnosis);
    EXPECT_GE(first, 0);
    EXPECT_GT(second, first);
    EXPECT_TRUE(html.contains(VoucherAbstract::Provider));
}

// One bad-input case: arrange changes the fixture after the loop's reset, and criticalText is
// matched as a prefix.
struct BadInputCase
{
    const char* name;
    std::function<void(PrintHL7ReportTest&)> arrange;
    const char* criticalText; // how CriticalText begins
};

class PrintHL7ReportBadInputTest : public PrintHL7ReportTest
{
};

TEST_P(PrintHL7ReportBadInputTest, IsACriticalErrorAndTheOtherPrintersStillWarn)
{
    // Appended after a failing query, so the query is the only bad part of that report.
    const QString goodLayout = "\n[layout]\n<p>{{a.ChartNumber}}</p>";
    const BadInputCase cases[] = {
        {"copies not a number",
         [](PrintHL7ReportTest& t) {
             // "two" cannot be read as a copy count. This fails in PrintHL7Report itself, so the
             // Gone warning is never produced.
             t.configure({{"OVHL7-PDF", "two"}, {"Gone", "1"}});
         },
         "Critical Error: PrintHL7Report -- Type mismatch"},
        {"query that fails",
         [&](PrintHL7ReportTest& t) {
             // The query runs but names a column that does not exist, so the report fails while it
             // starts.
             t.writeReport("[query a]\nselect NoSuchColumn from AB_abstract where AbstractID = "
                           "@AbstractID" +
                           goodLayout);
         },
         "Critical Error: StartReport -- Report query a: "},
        {"placeholder naming no column",
         [](PrintHL7ReportTest& t) {
             // The query is valid, but the placeholder names a column that the query does not
             // select.
             t.writeReport("[query a]\nselect ChartNumber from AB_abstract where AbstractID = "
                           "@AbstractID\n[layout]\n<p>{{a.Nope}}</p>");
         },
         "Critical Error: StartReport -- Report placeholder {{a.Nope}}: no column Nope"},
        {"printer removed while printing",
         [](PrintHL7ReportTest& t) { t.printers.vanishing = {"OVHL7-PDF"}; },
         "Critical Error: StartReport -- Printer OVHL7-PDF: not installed any more"},
        {"report file missing",
         [](PrintHL7ReportTest& t) { QFile::remove(t.folder.path(reportFileName())); },
         "Critical Error: StartReport -- Path/File access error"},
        {"no copies",
         [](PrintHL7ReportTest& t) {
             // A count of 0 converts to a number, so it fails only when the report starts, and the
             // Gone warning still comes back.
             t.configure({{"OVHL7-PDF", "0"}, {"Gone", "1"}});
         },
         "Critical Error: StartReport -- Invalid number of copies: 0"},
    };
    for (const BadInputCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture and one database. Each case restores a good printer, the
        // missing printer Gone, the default report, and empty vanishing, jobs and CriticalText;
        // otherwise one case's arrangement would carry into the next.
        configure({{"OVHL7-PDF", "1"}, {"Gone", "1"}});
        writeReport(defaultReportText());
        printers.vanishing.clear();
        printers.jobs.clear();
        folder.ctx.CriticalText.clear();
        c.arrange(*this);
        const QString result = print();
        EXPECT_TRUE(folder.ctx.CriticalText.startsWith(c.criticalText))
            << folder.ctx.CriticalText.toStdString();
        // A conversion failure ends the whole procedure; a printing failure
        // only that printer's report.
        EXPECT_EQ(result, QString(c.criticalText).contains("PrintHL7Report")
                              ? QString()
                              : QStringLiteral("Warning: Printer Gone not found."));
        // In every case, no job reaches a printer.
        EXPECT_TRUE(printers.jobs.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, PrintHL7ReportTest,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         ovhl7::test::backendParamName);
// The bad-input test has its own subclass so it is instantiated as a separate suite, again for
// both backends.
INSTANTIATE_TEST_SUITE_P(Backends, PrintHL7ReportBadInputTest,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         ovhl7::test::backendParamName);

} // namespace
