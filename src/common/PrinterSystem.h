#pragma once

#include <QString>
#include <QVector>

namespace ovhl7 {

// A printer installed on this machine. On Linux the device name is the
// CUPS queue name; CUPS addresses a queue by that name alone, so the driver
// (make and model) and port are informative only.
struct InstalledPrinter
{
    QString deviceName;
    QString driverName;
    QString port;
};

// The machine's printers as the core sees them. The implementation that
// talks to the print system lives with the window code (it needs Qt's
// printing support); without one, no printer is installed.
class PrinterSystem
{
  public:
    virtual ~PrinterSystem() = default;

    // In the order the system lists them.
    virtual QVector<InstalledPrinter> installedPrinters() const = 0;

    // Prints an HTML document as one job with copies copies, titled title.
    // Throws OvError when the printer is gone or the job fails.
    virtual void print(const InstalledPrinter& printer, const QString& title, const QString& html,
                       int copies) = 0;
};

} // namespace ovhl7
