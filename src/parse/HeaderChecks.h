#pragma once

#include "parse/ParseString.h"

#include <QString>

namespace ovhl7 {

struct MessageContext;
struct MessageHeader;

// Checks the first lines of a message, before anything touches the
// database, from its header as read already:
//   - the first line must be MSH with at least 8 fields, and every
//     delimiter must have a value;
//   - the event is the trigger event of MSH-9 (its 2nd component), upper
//     case; a message without one takes it from EVN-1;
//   - a message whose event is in MSH and begins with "S" (scheduling) has
//     no EVN line; any other needs EVN as its second line, whose EVN-1 may
//     be empty or repeat the event of MSH.
// ctx.delimiters become the header's. Problems are appended to
// ctx.ResultText, each line ended by CR LF; Event keeps the previous
// message's value where this message does not set it. Returns the message
// with CR line ends, which the second pass reads again from its start.
QString checkMessageHeader(MessageContext& ctx, const MessageHeader& header, const QString& message,
                           const SplitErrorHandler& onSplitError);

} // namespace ovhl7
