#pragma once

#include "db/OvError.h"

#include <QString>

namespace ovhl7 {

struct MessageContext;

// The critical-error report: sets CriticalText to
// "Critical Error: " + procedure + " -- " + description, writes the report to
// the activity and error files (not when procedure is "WriteToLog"), records
// it in the database log (not for time-outs, error 10000, or while LogID is
// empty), shows "Critical Error..." in status panel 2 and writes CriticalText
// to the event log (event 109). Failures inside the report are ignored.
void ReportCriticalError(MessageContext& ctx, const QString& procedure, const OvError& error);

// The report text itself (lines separated by CR), exposed for tests.
QString composeCriticalReport(const MessageContext& ctx, const QString& procedure,
                              const OvError& error);

} // namespace ovhl7
