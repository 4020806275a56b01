#pragma once

#include <QString>

namespace ovhl7 {

// The system event log that critical errors are also written to. On Linux
// this is syslog (identifier "OVHL7"); tests plug in a recorder.
class EventLog
{
  public:
    virtual ~EventLog() = default;
    // An error entry (event type 1) with the given event identifier.
    virtual void writeError(int eventId, const QString& text) = 0;
};

} // namespace ovhl7
