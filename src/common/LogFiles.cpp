#include "common/LogFiles.h"

#include "common/CriticalError.h"
#include "common/MessageContext.h"
#include "common/Stamps.h"
#include "db/FolderPath.h"
#include "db/OvError.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace ovhl7 {

namespace {

const QString CrLf = QStringLiteral("\r\n");

QString dayOf(const MessageContext& ctx)
{
    return formatStamp(ctx.session.clock().now(), u"yyyyMMdd");
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Opened, appended and closed on every call so that nothing stays locked and
// a file moved away by an operator is simply started again. Three system
// calls, not the six of a QFile (which looks the file up and seeks to its
// end), several times per message.
void appendTo(const QString& path, const QString& text)
{
    const QByteArray name = QFile::encodeName(path);
    int fd;
    do
        fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throw Errors::pathFileAccess(QDir::toNativeSeparators(path), systemReason(errno));
    const QByteArray bytes = text.toUtf8();
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    int failure = 0;
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            failure = written < 0 ? errno : ENOSPC;
            break;
        }
        data += written;
        left -= written;
    }
    ::close(fd);
    if (failure)
        throw Errors::diskFull(QDir::toNativeSeparators(path), systemReason(failure));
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
    QString name = QStringLiteral("LogData/OVHL7_") + yyyymmdd;
    if (!careType.isEmpty())
        name += u'_' + careType;
    return pathInFolder(home, name + QStringLiteral(".LOG"));
}

QString errorLogPath(const QString& home, const QString& yyyymmdd)
{
    return pathInFolder(home, QStringLiteral("LogData/Error") + yyyymmdd + QStringLiteral(".LOG"));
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
