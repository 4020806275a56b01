#pragma once

#include "common/PrinterSystem.h"

#include <QString>

namespace ovhl7 {

struct MessageContext;

// Prints the report file for one abstract on one installed printer: reads
// the template, runs its queries on the message's database connection with
// the abstract's identifier bound, fills the layout and sends it to the
// printer as one job of copies copies. True after printing; a failure
// (missing or bad file, a query the database refuses, a placeholder naming
// no column, a printer that fails) is a critical error of "StartReport".
bool StartReport(MessageContext& ctx, const QString& reportPath, qint32 abstractId,
                 const InstalledPrinter& printer, qint16 copies);

} // namespace ovhl7
