#pragma once

#include <QtGlobal>
#include <functional>

namespace ovhl7 {

// After an acknowledgement, the sender's next message often follows within
// a fraction of a millisecond: HL7 senders send one message, wait for its
// acknowledgement, then send the next one from their queue. Watching the
// connection for that moment, instead of going back to sleep in the event
// loop, spares the listener a wake-up for each such message: on a virtual
// machine that wake-up is a large part of a message's round trip.
//
// The watch lasts at most the window and is left out for a sender that has
// shown itself slower than that, until one of its messages again follows
// its acknowledgement within the window: a slow sender costs no processor
// time.
class NextMessageSpin
{
  public:
    enum class Outcome
    {
        Readable, // the next bytes came within the window
        TimedOut, // the window passed without a byte
        Skipped,  // no watch: the window is 0, or the sender is slower than it
    };

    using NowNs = std::function<qint64()>; // a monotonic clock in nanoseconds

    explicit NextMessageSpin(int windowUs, NowNs now = {});

    // An acknowledgement has been handed to the system.
    void answered();
    // Bytes arrived: a sender that took no longer than the window since its
    // last acknowledgement is watched for again.
    void arrived();
    // A new sender: it is watched for until it proves slow.
    void reset();

    // Watches the socket descriptor for readable bytes.
    Outcome wait(qintptr descriptor);

  private:
    qint64 windowNs_;
    NowNs now_;
    qint64 answeredAt_ = -1; // -1: no acknowledgement since the last arrival
    bool worthwhile_ = true;
};

} // namespace ovhl7
