#pragma once

#include "host/FrameResult.h"

#include <QByteArray>
#include <QByteArrayView>

namespace ovhl7 {

// Minimal lower-layer framing: a message travels as
//
//   frame := StartBlock  message  EndBlock
constexpr char MllpStartBlock = 0x0B;
constexpr char MllpEndBlock1 = 0x1C;
constexpr char MllpEndBlock2 = 0x0D;
constexpr QByteArrayView MllpEndBlock("\x1c\r", 2);

// The message inside its start and end blocks.
QByteArray mllpFrame(QByteArrayView message);

// Looks at everything collected so far (so an end block whose two bytes came
// in different reads is found) and returns the first step to take:
// - Complete: the first frame, without its start and end blocks (a view into
//   `collected`); bytes after the end block belong to the next frame.
// - Dropped/Noise: bytes before a start block.
// - Dropped/Abandoned: a frame interrupted by a new start block (0x0B cannot
//   occur inside a message); the new frame is kept.
// - Dropped/TooLong: a frame whose message exceeds `cap` bytes. When its end
//   has not arrived yet, `next.skipping` is set and its remaining bytes come
//   back as Dropped/SkippedTail up to and including its end block.
// - Incomplete: a frame has begun and its end block has not arrived.
// It is not an error to call this with an empty buffer (Incomplete).
FrameResult nextFramedMessage(QByteArrayView collected, const FramerState& state,
                              qsizetype cap = MaxMessageBytes);

} // namespace ovhl7
