#pragma once

#include "host/FrameResult.h"

#include <QByteArrayView>

namespace ovhl7 {

// Messages sent without framing:
//
//   stream  := message*
//   message := "MSH" ... up to the next line that begins with "MSH"
//   line end := CR | LF | CR LF
//
// A message is complete when a further message has begun after it, or when
// no data came for the quiet interval (`quietElapsed`, also when the sender
// closes); otherwise more of it may be on its way, whatever the last read
// ended with.
// - Dropped/Noise: bytes before the first line that begins with "MSH" (a
//   trailing "M" or "MS" at the start of a line is kept, it may become one).
// - Dropped/TooLong: a message longer than `cap` bytes; when the next one has
//   not begun yet, `next.skipping` is set and the rest comes back as
//   Dropped/SkippedTail until a line begins with "MSH" or the line goes quiet.
FrameResult nextUnframedMessage(QByteArrayView collected, const FramerState& state,
                                bool quietElapsed, qsizetype cap = MaxMessageBytes);

} // namespace ovhl7
