/*
 * Prints one voucher: after checking the print system, the copy count and the connection, it reads
 * and parses the report file, runs its queries for the abstract, renders the HTML and sends it to
 * the given printer. Any throw inside trapped makes the result false.
 */
#include "report/StartReport.h"

#include "common/MessageContext.h"
#include "common/Trap.h"
#include "report/ReportData.h"
#include "report/ReportRenderer.h"
#include "report/ReportTemplate.h"

namespace ovhl7 {

bool StartReport(MessageContext& ctx, const QString& reportPath, qint32 abstractId,
                 const InstalledPrinter& printer, qint16 copies)
{
    return trapped(ctx, QStringLiteral("StartReport"), false, [&] {
        if (!ctx.session.printers)
            throw OvError(ErrorNumbers::Generic, QStringLiteral("No print system available"));
        // Zero or negative copies, e.g. from a setting of "0", are refused before any file or
        // query work.
        if (copies < 1)
            throw OvError(ErrorNumbers::Generic,
                          QStringLiteral("Invalid number of copies: %1").arg(copies));
        if (!ctx.connection)
            throw Errors::connectionClosed();
        // The file is read again on every call, so edits to it show on the next voucher.
        const ReportTemplate report = ReportTemplate::read(reportPath);
        const QString html =
            renderReport(report.layout, runReportQueries(*ctx.connection, report, abstractId));
        ctx.session.printers->print(printer, QStringLiteral("OVHL7 voucher %1").arg(abstractId),
                                    html, copies);
        return true;
    });
}

} // namespace ovhl7
