#pragma once

#include "parse/ParseString.h"

#include <QString>

namespace ovhl7 {

struct CMSH;
struct MessageContext;

// The message with every line ended by CR: CR LF pairs become CR when the
// text has any; otherwise lone LFs become CR.
QString normaliseLineEnds(const QString& message);

// Reads the first lines of a message, before anything touches the database:
//   - the field separator is the 4th character of the first line; the line
//     fills mainMsh (Init_MSH) before it is checked;
//   - the first line must be MSH with at least 8 fields; MSH-2 gives the
//     component, repetition and escape characters (1st to 3rd) and the
//     sub-component separator (4th, or the last of a shorter MSH-2);
//   - the event is the trigger event of MSH-9 (its 2nd component), upper
//     case; a message without one takes it from EVN-1;
//   - a message whose event is in MSH and begins with "S" (scheduling) has
//     no EVN line; any other needs EVN as its second line, whose EVN-1 may
//     be empty or repeat the event of MSH.
// Problems are appended to ctx.ResultText, each line ended by CR LF; Event
// and the delimiters keep the previous message's values where this message
// does not set them. Returns the message with CR line ends, which the second
// pass reads again from its start.
QString readMessageHeader(MessageContext& ctx, CMSH& mainMsh, const QString& message,
                          const SplitErrorHandler& onSplitError);

} // namespace ovhl7
