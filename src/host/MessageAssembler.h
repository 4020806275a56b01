#pragma once

#include "host/FrameResult.h"

#include <QByteArray>
#include <QByteArrayView>

namespace ovhl7 {

// Collects the bytes of one connection and hands out its messages in order,
// framed (start block 0x0B, end block 0x1C 0x0D) or unframed (a message
// begins with a line "MSH"). The listener appends what it reads and takes
// steps until one is Incomplete.
class MessageAssembler
{
  public:
    explicit MessageAssembler(bool framed, qsizetype cap = MaxMessageBytes);

    void append(QByteArrayView bytes);

    // The next message or dropped part of the collected bytes. Unframed, a
    // last message without a line end is only complete with `quietElapsed`.
    // Its views stay valid until the next call of next, append or clear.
    FrameResult next(bool quietElapsed = false);

    // Collected bytes not taken yet.
    QByteArrayView pending() const { return QByteArrayView(buffer_).sliced(start_); }

    // Whether a message has begun and is not complete: the pending bytes hold
    // more than blanks and line ends and are not the rest of a dropped one.
    bool hasPartial() const;

    // Forgets everything, e.g. when the connection ends.
    void clear();

    bool framed() const { return framed_; }

  private:
    bool framed_;
    qsizetype cap_;
    QByteArray buffer_;
    qsizetype start_ = 0; // bytes at the front already taken
    FramerState state_;
};

// Whether the bytes are only blanks and line ends.
bool isBlank(QByteArrayView bytes);

} // namespace ovhl7
