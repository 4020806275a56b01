#pragma once

#include <QString>

namespace ovhl7 {

struct MessageKeys;

// The checks made on the message keys once the database has extracted them:
// missing chart number, lock-down, missing or inconsistent admit and
// discharge dates and times, unknown institution, A03 without discharge
// date. Returns the error lines found, each ended by CR LF (empty when the
// keys pass). Dates and times compare as plain text; "" (two double quotes)
// is the HL7 null. event is the event under which the message is processed
// and specialEcho its upper-case special-echo code.
QString checkMessageKeys(const MessageKeys& keys, const QString& event, const QString& specialEcho);

} // namespace ovhl7
