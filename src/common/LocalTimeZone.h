#pragma once

namespace ovhl7 {

// Names the machine's zone (/etc/localtime) in TZ when TZ is not set, before
// any thread starts. Without it the C library looks the zone file up again
// at every local-time conversion, several times per message; with it the
// zone is read once. A change of the machine's zone is then seen at the next
// start. Nothing changes when TZ is set (even empty) or the machine has no zone
// file.
void pinLocalTimeZone();

} // namespace ovhl7
