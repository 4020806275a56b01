#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace ovhl7 {

// A date and time in a numeric pattern of the logs, the database and the
// acknowledgements ("yyyy/MM/dd HH:mm:ss", "yyyyMMdd", ...): exactly the text
// QDateTime::toString gives for the pattern, made digit by digit. Qt's
// formatter goes through the locale and the calendar, which cost a message
// several thousand instructions per stamp, a dozen stamps a message.
// Patterns with anything but yyyy, MM, dd, HH, hh, mm, ss, zzz and
// separators, and years outside 0 to 9999, are left to Qt.
QString formatStamp(const QDateTime& at, QStringView pattern);
QString formatStamp(QDate date, QStringView pattern);

} // namespace ovhl7
