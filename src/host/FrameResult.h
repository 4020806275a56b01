#pragma once

#include <QByteArrayView>
#include <QtGlobal>

namespace ovhl7 {

// No message may grow beyond this; a longer one is dropped instead of being
// collected without bound.
constexpr qsizetype MaxMessageBytes = 16 * 1024 * 1024;

// What the framer keeps between two looks at the collected bytes. Reset it
// (default value) when the connection changes.
struct FramerState
{
    // Inside the rest of an over-long message: its bytes are discarded until
    // the next message begins.
    bool skipping = false;
    // Leading bytes already searched for a message end without success, so
    // that a large message arriving in many reads is not searched again and
    // again. Only valid while the collected bytes merely grow at the end.
    qsizetype scanned = 0;
    // Unframed: the bytes dropped before the collected ones did not end
    // with a line end, so the first collected byte begins no line.
    bool midLine = false;
};

// One step of cutting the collected bytes into messages. The caller removes
// the first `consumed` bytes, keeps `next` and asks again until the result is
// Incomplete. `message` and `taken` are views into the collected bytes, valid
// as long as they are.
struct FrameResult
{
    enum class Kind
    {
        Complete,   // `message` is one whole message (framing removed)
        Incomplete, // nothing to take yet: wait for more data
        Dropped,    // the first `consumed` bytes are discarded, see `reason`
    };
    enum class Reason
    {
        None,
        Noise,       // bytes before the start of a message
        TooLong,     // a message longer than MaxMessageBytes
        Abandoned,   // a message cut short: a new one began before its end
        SkippedTail, // further bytes of an over-long message
    };

    Kind kind = Kind::Incomplete;
    Reason reason = Reason::None;
    qsizetype consumed = 0;
    QByteArrayView message; // Complete: the message without its framing
    QByteArrayView taken;   // Complete and Dropped: the first `consumed` bytes
    FramerState next;
};

} // namespace ovhl7
