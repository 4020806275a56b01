#include "common/SyslogEventLog.h"

#include <syslog.h>

namespace ovhl7 {

void SyslogEventLog::writeError(int eventId, const QString& text)
{
    // The identifier must outlive openlog's use of it.
    static const char ident[] = "OVHL7";
    openlog(ident, LOG_PID, LOG_USER);
    const QByteArray line = QStringLiteral("Event %1: %2").arg(eventId).arg(text).toUtf8();
    syslog(LOG_ERR, "%s", line.constData());
    closelog();
}

} // namespace ovhl7
