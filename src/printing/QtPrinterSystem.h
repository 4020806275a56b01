#pragma once

#include "common/PrinterSystem.h"

namespace ovhl7 {

// The printers Qt lists (CUPS queues on Linux) and printing to them:
// the report's HTML laid out by Qt's rich text, sent as one job with the
// copies as the job's own option, so the print system makes the copies.
// Needs a QGuiApplication.
class QtPrinterSystem final : public PrinterSystem
{
  public:
    QVector<InstalledPrinter> installedPrinters() const override;
    void print(const InstalledPrinter& printer, const QString& title, const QString& html,
               int copies) override;
};

} // namespace ovhl7
