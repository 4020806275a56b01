#pragma once

#include "common/PrinterSystem.h"
#include "db/OvError.h"

#include <QStringList>
#include <QVector>

namespace ovhl7::test {

// Installed printers the test chooses; keeps every job it is sent. A
// printer named in vanishing fails its jobs as a queue removed after the
// list was read would.
class FakePrinters final : public PrinterSystem
{
  public:
    struct Job
    {
        QString printer;
        QString title;
        QString html;
        int copies;
    };

    explicit FakePrinters(QStringList names = {}) : names_(std::move(names)) {}

    QVector<InstalledPrinter> installedPrinters() const override
    {
        QVector<InstalledPrinter> list;
        for (const QString& n : names_)
            list.append({n, QStringLiteral("Generic PDF"), QString()});
        return list;
    }

    void print(const InstalledPrinter& printer, const QString& title, const QString& html,
               int copies) override
    {
        if (vanishing.contains(printer.deviceName))
            throw OvError(
                ErrorNumbers::ProviderFailure,
                QStringLiteral("Printer %1: not installed any more").arg(printer.deviceName));
        jobs.append({printer.deviceName, title, html, copies});
    }

    QStringList vanishing;
    QVector<Job> jobs;

  private:
    QStringList names_;
};

} // namespace ovhl7::test
