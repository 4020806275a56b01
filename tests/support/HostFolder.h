#pragma once

#include "ProgramFolder.h"
#include "host/Controller.h"
#include "refdb/ReferenceSchema.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

namespace ovhl7::test {

// A temporary program folder with its own OVHL7.INI (listening on a port the
// system chooses) and a controller over it, on a clock that only moves when
// told.
struct HostFolder
{
    explicit HostFolder(const QString& ini = QStringLiteral("[HL7]\r\nPort=0\r\nQuote=Y\r\n"))
        : clock(QDateTime(QDate(2026, 12, 12), QTime(9, 30, 5)))
    {
        writeIni(ini);
        controller = std::make_unique<Controller>(dir.path(), clock, eventLog);
        controller->session().databaseSchema = referenceSchema();
    }

    void writeIni(const QString& text) const
    {
        QFile f(QDir(dir.path()).filePath(QStringLiteral("OVHL7.INI")));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text.toUtf8());
    }

    QString read(const QString& relative) const
    {
        QFile f(QDir(dir.path()).filePath(relative));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll());
    }

    QString dailyLog() const { return read(QStringLiteral("LogData/OVHL7_20261212.LOG")); }

    QTemporaryDir dir;
    ManualClock clock;
    RecordingEventLog eventLog;
    std::unique_ptr<Controller> controller;
};

} // namespace ovhl7::test
