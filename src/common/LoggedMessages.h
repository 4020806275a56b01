#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace ovhl7 {

// A message as the interface's own log files kept it, for sending it again.
struct LoggedMessage
{
    QDateTime arrival;  // the time its entry bears
    QString outcome;    // "Processed", "Not Processed", "Critical Error"; empty: none found
    QByteArray message; // segments ended by CR, without framing
};

// The messages of a daily activity file (OVHL7_YYYYMMDD.LOG, or one of a care
// type) or of a daily error file (ErrorYYYYMMDD.LOG), in file order.
//
// Activity file: every message begins with a line
//   CR LF "yyyy/mm/dd hh:nn:ss  TCP Connection: Data Arrival" CR LF
// followed by the data as received (framing included) and CR LF; its
// outcome is the first line of the entry after it that begins with
// "Processed: ", "Not processed: " or "Critical Error: ".
// Error file: every entry is "Time:" + time, CR LF, the data of the message
// being processed, CR LF, the report; all of them are critical errors. An
// entry whose data holds no message (an over-long message's excerpt, an
// error before the first message), whose data the file kept only in part
// (a long message), or that repeats the data of the entry before it
// (several reports on one message), is left out.
//
// Framed data ends at its end block; unframed data at the first CR LF, so
// its segments must end with CR, as HL7 has them.
QList<LoggedMessage> readLoggedMessages(const QByteArray& fileText);

} // namespace ovhl7
