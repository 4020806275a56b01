#pragma once

#include "common/EventLog.h"

namespace ovhl7 {

// The system event log on Linux: syslog with the identifier "OVHL7".
class SyslogEventLog final : public EventLog
{
  public:
    void writeError(int eventId, const QString& text) override;
};

} // namespace ovhl7
