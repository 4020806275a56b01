#include "common/LocalTimeZone.h"

#include <QFileInfo>
#include <QtGlobal>

namespace ovhl7 {

void pinLocalTimeZone()
{
#ifdef Q_OS_UNIX
    const char* zoneFile = "/etc/localtime";
    // TZ set but empty means UTC to the C library: left as it is too.
    if (!qEnvironmentVariableIsSet("TZ") && QFileInfo::exists(QLatin1String(zoneFile)))
        qputenv("TZ", QByteArray(":") + zoneFile);
#endif
}

} // namespace ovhl7
