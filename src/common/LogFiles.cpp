#include "common/LogFiles.h"

#include "common/CriticalError.h"
#include "common/MessageContext.h"
#include "db/OvError.h"

#include <QDir>
#include <QFile>

namespace ovhl7 {

namespace {

const QString CrLf = QStringLiteral("\r\n");

QString dayOf(const MessageContext& ctx)
{
    return ctx.session.clock().now().toString(QStringLiteral("yyyyMMdd"));
}

// Opened, appended and closed on every call so that nothing stays locked.
void appendTo(const QString& path, const QString& text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        throw Errors::pathFileAccess(QDir::toNativeSeparators(path), f.errorString());
    const QByteArray bytes = text.toUtf8();
    if (f.write(bytes) != bytes.size())
        throw Errors::diskFull(QDir::toNativeSeparators(path), f.errorString());
}

// The error file repeats at most this much of the data of a message; the
// daily log holds the message whole.
constexpr qsizetype ErrorFileData = 64 * 1024;

QString errorFileData(const QString& data)
{
    if (data.size() <= ErrorFileData)
        return data;
    return data.first(ErrorFileData) + CrLf +
           QStringLiteral("[the first %1 of %2 characters]").arg(ErrorFileData).arg(data.size());
}

} // namespace

QString activityLogPath(const QString& home, const QString& yyyymmdd, const QString& careType)
{
    QString name = QStringLiteral("OVHL7_") + yyyymmdd;
    if (!careType.isEmpty())
        name += u'_' + careType;
    return QDir(home).filePath(QStringLiteral("LogData/") + name + QStringLiteral(".LOG"));
}

QString errorLogPath(const QString& home, const QString& yyyymmdd)
{
    return QDir(home).filePath(QStringLiteral("LogData/Error") + yyyymmdd + QStringLiteral(".LOG"));
}

void WriteToLog(MessageContext& ctx, const QString& text, qint16 errorFlag, const QString& careType)
{
    try {
        const Session& s = ctx.session;
        const bool split = s.settings.SplitLog == QLatin1String("Y") && !careType.isEmpty();
        // The date is taken as each file is opened, so a line just after
        // midnight lands in the new day's file.
        appendTo(activityLogPath(s.home(), dayOf(ctx), split ? careType : QString()), text + CrLf);
        if (errorFlag == 1) {
            appendTo(errorLogPath(s.home(), dayOf(ctx)),
                     QStringLiteral("Time:") + logStamp(s.clock().now()) + CrLf +
                         errorFileData(s.receiveBuffer) + CrLf + text + CrLf);
        }
    } catch (const OvError& e) {
        ReportCriticalError(ctx, QStringLiteral("WriteToLog"), e);
    }
}

} // namespace ovhl7
