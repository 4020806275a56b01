/*
 * Lists the printers Qt reports and prints an HTML report to one of them. Each failure becomes an
 * OvError that names the printer. print looks the queue up again by device name before building
 * the QPrinter, so a stale list from installedPrinters cannot redirect the job.
 */
#include "printing/QtPrinterSystem.h"

#include "db/OvError.h"

#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>

namespace ovhl7 {

namespace {

OvError printerError(const QString& name, const QString& what)
{
    // Every printer failure carries ProviderFailure. For a queue named lab1 that has vanished, the
    // text reads "Printer lab1: not installed any more".
    return OvError(ErrorNumbers::ProviderFailure, QStringLiteral("Printer %1: %2").arg(name, what));
}

} // namespace

QVector<InstalledPrinter> QtPrinterSystem::installedPrinters() const
{
    QVector<InstalledPrinter> printers;
    for (const QPrinterInfo& info : QPrinterInfo::availablePrinters())
        printers.append({info.printerName(), info.makeAndModel(), QString()});
    return printers;
}

void QtPrinterSystem::print(const InstalledPrinter& printer, const QString& title,
                            const QString& html, int copies)
{
    // Asked again now: the queue may have gone since the list was read, and
    // Qt would otherwise print to another printer.
    const QPrinterInfo info = QPrinterInfo::printerInfo(printer.deviceName);
    if (info.isNull())
        throw printerError(printer.deviceName, QStringLiteral("not installed any more"));
    QPrinter qprinter(info, QPrinter::HighResolution);
    if (!qprinter.isValid())
        throw printerError(printer.deviceName, QStringLiteral("cannot be used"));
    qprinter.setDocName(title);
    qprinter.setCopyCount(copies);
    QTextDocument document;
    document.setHtml(html);
    document.print(&qprinter);
    // This is checked only after QTextDocument::print has run, because a failed job shows in the
    // printer state rather than in a return value.
    if (qprinter.printerState() == QPrinter::Error)
        throw printerError(printer.deviceName, QStringLiteral("the print job failed"));
}

} // namespace ovhl7
