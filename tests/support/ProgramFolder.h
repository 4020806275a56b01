#pragma once

#include "common/Clock.h"
#include "common/EventLog.h"
#include "common/MessageContext.h"
#include "common/Session.h"
#include "refdb/ReferenceSchema.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <utility>
#include <vector>

namespace ovhl7::test {

// Keeps what the critical-error report sends to the system event log.
class RecordingEventLog final : public EventLog
{
  public:
    void writeError(int eventId, const QString& text) override
    {
        entries.emplace_back(eventId, text);
    }
    std::vector<std::pair<int, QString>> entries;
};

// A temporary program folder with a LogData directory, a clock that only
// moves when told, and the session and message context over them.
struct ProgramFolder
{
    ProgramFolder() : clock(QDateTime(QDate(2026, 12, 12), QTime(9, 30, 5)))
    {
        session.databaseSchema = referenceSchema();
        QDir(dir.path()).mkpath(QStringLiteral("LogData"));
    }

    QString home() const { return dir.path(); }
    QString path(const QString& relative) const { return QDir(dir.path()).filePath(relative); }

    void writeIni(const QString& text) const
    {
        QFile f(path(QStringLiteral("OVHL7.INI")));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text.toUtf8());
    }

    QString read(const QString& relative) const
    {
        QFile f(path(relative));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll());
    }

    QTemporaryDir dir;
    ManualClock clock;
    RecordingEventLog eventLog;
    Session session{dir.path(), clock, eventLog};
    MessageContext ctx{session};
};

} // namespace ovhl7::test
