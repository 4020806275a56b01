#include "common/LocalTimeZone.h"

#include <QFileInfo>
#include <QtGlobal>

namespace ovhl7 {

void pinLocalTimeZone()
{
#ifdef Q_OS_UNIX
    const char* zoneFile = "/etc/localtime";
    if (qEnvironmentVariableIsEmpty("TZ") && QFileInfo::exists(QLatin1String(zoneFile)))
        qputenv("TZ", QByteArray(":") + zoneFile);
#endif
}

} // namespace ovhl7
