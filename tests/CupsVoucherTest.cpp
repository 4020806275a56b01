/*
 * Prints an admission voucher end to end through a real CUPS PDF queue, then checks what CUPS
 * received. Tests skip when the queue, the poppler tools or ipptool are missing. The main test
 * clears earlier output and prints through PrintHL7Report with a printer list whose first entry is
 * not installed. It then waits for the driver's PDF, finds the job over IPP to read its copy
 * count, and extracts the spooled document's text with pdftotext. Two smaller tests check that
 * QtPrinterSystem raises an OvError for a queue that no longer exists and lists the CUPS queues as
 * installed printers.
 */
#include "db/OvError.h"
#include "printing/QtPrinterSystem.h"
#include "refdb/ReferenceSchema.h"
#include "report/DefaultReport.h"
#include "report/PrintHL7Report.h"
#include "support/ProgramFolder.h"
#include "support/QtPrinters.h"
#include "support/TestDatabase.h"
#include "support/VoucherAbstract.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QPrinterInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

using namespace ovhl7;
using ovhl7::test::ProgramFolder;
using ovhl7::test::TestDatabase;
using ovhl7::test::VoucherAbstract;

namespace {

// The CUPS queue of the PDF printer (printer-driver-cups-pdf) that
// scripts/test.sh creates, and the folder the driver writes to: ~/PDF for
// the user who printed, unless /etc/cups/cups-pdf.conf says otherwise.
QString pdfQueue()
{
    // An empty or unset environment variable falls back to the default queue name.
    const QString name = qEnvironmentVariable("OVHL7_TEST_PRINTER");
    return name.isEmpty() ? QStringLiteral("OVHL7-PDF") : name;
}

QString pdfFolder()
{
    // An empty or unset variable falls back to the PDF folder in the home directory.
    const QString folder = qEnvironmentVariable("OVHL7_TEST_PDF_DIR");
    return folder.isEmpty() ? QDir::home().filePath(QStringLiteral("PDF")) : folder;
}

// Returns the program's standard output as UTF-8 and ignores standard error. It returns an empty
// string if the program does not finish within 30 seconds or does not start at all, so callers see
// failure as empty output.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

struct CupsJob
{
    // -1 in both fields means no matching job was found.
    int id = -1;
    int copies = -1;
};

int pdfPages(const QString& file)
{
    // Reads the "Pages:" line of pdfinfo's output; mid(6) skips the six characters of that label.
    // It returns -1 when pdfinfo prints no such line, for example when it could not run.
    const QString info = run(QStringLiteral("pdfinfo"), {file});
    for (const QString& line : info.split(u'\n')) {
        if (line.startsWith(QLatin1String("Pages:")))
            return line.mid(6).trimmed().toInt();
    }
    return -1;
}

// The last job of that title on the queue, with the copies CUPS recorded.
CupsJob lastJob(const QString& queue, const QString& title, const QString& scratch)
{
    // The ipptool script is written to a scratch folder and asks the queue for all jobs, including
    // finished ones. It displays job-id, copies and job-name, so each result line starts with the
    // id and then the copies. ipptool fills in $uri and $user itself.
    const QString testFile = QDir(scratch).filePath(QStringLiteral("get-jobs.test"));
    QFile f(testFile);
    f.open(QIODevice::WriteOnly);
    f.write("{\n OPERATION Get-Jobs\n GROUP operation-attributes-tag\n"
            " ATTR charset attributes-charset utf-8\n"
            " ATTR naturalLanguage attributes-natural-language en\n"
            " ATTR uri printer-uri $uri\n ATTR name requesting-user-name $user\n"
            " ATTR keyword which-jobs all\n"
            " ATTR keyword requested-attributes job-id,copies,job-name\n"
            " DISPLAY job-id\n DISPLAY copies\n DISPLAY job-name\n}\n");
    f.close();
    const QString out = run(QStringLiteral("ipptool"),
                            {QStringLiteral("ipp://localhost/printers/") + queue, testFile});
    CupsJob last;
    for (const QString& line : out.split(u'\n')) {
        // A title with spaces splits into several columns: "37 2 OVHL7 voucher 42" gives the id 37
        // in cols[0] and the copies 2 in cols[1]. Lines with fewer than three columns, such as
        // headers, are skipped.
        const QStringList cols = line.simplified().split(u' ');
        if (cols.size() < 3 || !line.contains(title))
            continue;
        bool ok = false;
        const int job = cols[0].toInt(&ok);
        // Among matching lines, the highest job id wins, so the most recent job with that title is
        // returned.
        if (ok && job > last.id)
            last = {job, cols[1].toInt()};
    }
    return last;
}

class CupsVoucherTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // GTEST_SKIP in SetUp skips the test body, so the later steps never run without a queue or
        // tools.
        if (QPrinterInfo::printerInfo(pdfQueue()).isNull())
            GTEST_SKIP() << "no CUPS PDF printer queue " << pdfQueue().toStdString()
                         << " (scripts/test.sh creates it with cups and printer-driver-cups-pdf)";
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("ipptool")).isEmpty())
            GTEST_SKIP()
                << "no CUPS PDF printer queue: pdftotext, pdfinfo (poppler-utils) or ipptool "
                   "(cups-ipp-utils) is not installed";
        // The database, the printer system and the default report have to be in place before the
        // voucher abstract is inserted. Its AbstractID then names both the print job and the PDF
        // file.
        db = std::make_unique<TestDatabase>(Backend::SQLite, referenceSchema());
        OVHL7_REQUIRE_DATABASE(*db);
        folder.session.printers = &printers;
        folder.ctx.connection = &db->connection();
        ASSERT_TRUE(ensureDefaultReport(folder.home()));
        folder.ctx.AbstractID = VoucherAbstract::insert(db->connection());
    }

    ProgramFolder folder;
    QtPrinterSystem printers;
    std::unique_ptr<TestDatabase> db;
};

TEST_F(CupsVoucherTest, AdmissionVoucherReachesThePdfQueueWithItsCopies)
{
    // Each entry pairs a queue name with a copy count given as text. The missing queue comes
    // first, so the warning for it does not stop printing to the second queue with 2 copies.
    folder.session.settings.printers = {{"Not-Installed", "1"}, {pdfQueue(), "2"}};
    folder.session.settings.printersConfigured = true;
    const QString title = QStringLiteral("OVHL7 voucher %1").arg(folder.ctx.AbstractID);
    // cups-pdf names the file after the job's title.
    QDir out(pdfFolder());
    const QStringList pattern{QStringLiteral("OVHL7_voucher_%1*.pdf").arg(folder.ctx.AbstractID)};
    // Old PDFs of the same abstract are removed so that the wait below finds only this run's
    // output.
    for (const QString& old : out.entryList(pattern, QDir::Files))
        out.remove(old);

    // A missing printer comes back as the returned warning text, not as a critical error.
    EXPECT_EQ(PrintHL7Report(folder.ctx, VoucherAbstract::admission()),
              "Warning: Printer Not-Installed not found.");
    ASSERT_EQ(folder.ctx.CriticalText, "");

    QString pdf;
    const QDeadlineTimer deadline(60000);
    // The folder is polled every 200 ms for up to 60 seconds, until a file matching the pattern
    // exists with a non-zero size.
    while (pdf.isEmpty() && !deadline.hasExpired()) {
        out.refresh();
        const QStringList found = out.entryList(pattern, QDir::Files);
        if (!found.isEmpty() && QFileInfo(out.filePath(found.first())).size() > 0)
            pdf = out.filePath(found.first());
        else
            QThread::msleep(200);
    }
    ASSERT_FALSE(pdf.isEmpty()) << "no PDF in " << pdfFolder().toStdString();
    QThread::msleep(500); // the driver may still be writing

    // The job as the interface handed it to CUPS: the voucher's own text
    // (the PDF printer's output keeps the glyphs but not their characters).
    const CupsJob job = lastJob(pdfQueue(), title, folder.home());
    ASSERT_GT(job.id, 0) << "no job titled " << title.toStdString();
    EXPECT_EQ(job.copies, 2);
    // CUPS spools the first document of a job as d, then the job id padded to five digits, then
    // -001; job 37 becomes /var/spool/cups/d00037-001.
    const QString spooled =
        QStringLiteral("/var/spool/cups/d%1-001").arg(job.id, 5, 10, QChar(u'0'));
    // The spool folder is often readable only by the print system, so an unreadable file skips the
    // test instead of failing it.
    if (!QFileInfo(spooled).isReadable())
        GTEST_SKIP() << "no CUPS PDF printer queue whose jobs this user can read: "
                     << spooled.toStdString();
    const QString text = run(QStringLiteral("pdftotext"), {spooled, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(VoucherAbstract::Chart)) << text.toStdString();
    EXPECT_TRUE(text.contains(VoucherAbstract::FirstDiagnosis)) << text.toStdString();
    EXPECT_TRUE(text.contains(VoucherAbstract::SecondDiagnosis)) << text.toStdString();
    // The printer's PDF holds the copies CUPS made.
    const int pages = pdfPages(spooled);
    ASSERT_GT(pages, 0);
    // The spooled file holds a single copy, while the driver's PDF holds every copy CUPS produced:
    // with 2 copies, a 1-page voucher gives a 2-page PDF.
    EXPECT_EQ(pdfPages(pdf), 2 * pages);
}

TEST_F(CupsVoucherTest, QueueRemovedBeforePrintingIsAPrinterError)
{
    // Only the device name matters here: it names a queue CUPS does not have.
    const InstalledPrinter gone{QStringLiteral("OVHL7-Removed-Queue"), QString(), QString()};
    try {
        printers.print(gone, QStringLiteral("t"), QStringLiteral("<p>x</p>"), 1);
        ADD_FAILURE() << "printed to a queue that does not exist";
    } catch (const OvError& e) {
        EXPECT_EQ(e.description(), "Printer OVHL7-Removed-Queue: not installed any more");
    }
}

TEST_F(CupsVoucherTest, InstalledPrintersAreTheCupsQueues)
{
    // The PDF queue has to appear among the installed printers by its device name.
    const QVector<InstalledPrinter> list = printers.installedPrinters();
    EXPECT_TRUE(std::any_of(list.begin(), list.end(),
                            [](const InstalledPrinter& p) { return p.deviceName == pdfQueue(); }));
}

} // namespace
