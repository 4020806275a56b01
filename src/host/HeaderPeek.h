#pragma once

#include "common/Delimiters.h"
#include "parse/CMSH.h"

#include <QString>

namespace ovhl7 {

// Reads the header of a message that no parser looks at (no import step is
// installed), so that its acknowledgement still echoes the sender's header
// and delimiters. Returns false and changes nothing when the first line is no
// header, as a header from an earlier message is better than none.
bool peekHeader(const QString& message, CMSH& mainMsh, Delimiters& delimiters);

} // namespace ovhl7
