#pragma once

#include <QString>

namespace ovhl7 {

struct MessageContext;

// Appends text + CR LF to the day's activity file under LogData (the care
// type's own file when SplitLog is "Y" and careType is not empty). With
// errorFlag 1 it also appends "Time:" + stamp, the receive buffer and the text
// to the day's error file. Files are opened and closed on every call so that
// others may read them while the interface runs. A failure goes to the
// critical-error report as "WriteToLog".
void WriteToLog(MessageContext& ctx, const QString& text, qint16 errorFlag,
                const QString& careType);

// File names for a given day, relative to the program folder.
QString activityLogPath(const QString& home, const QString& yyyymmdd, const QString& careType);
QString errorLogPath(const QString& home, const QString& yyyymmdd);

} // namespace ovhl7
