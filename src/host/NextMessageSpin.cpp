/*
 * Measures the gap between an acknowledgement and the sender's next bytes on an injectable clock,
 * and busy-polls the socket for at most the window. answered() stamps the time, and arrived()
 * turns the watch back on when the gap fit the window. A watch that times out turns it off until
 * then.
 */
#include "host/NextMessageSpin.h"

#include <QElapsedTimer>
#include <poll.h>

namespace ovhl7 {

namespace {

qint64 monotonicNs()
{
    // A single timer is started on first use, so every reading counts from the same origin; only
    // differences between readings matter.
    static const QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.nsecsElapsed();
}

} // namespace

// A negative window is clamped to 0, which makes wait() always return Skipped.
NextMessageSpin::NextMessageSpin(int windowUs, NowNs now)
    : windowNs_(qMax(0, windowUs) * 1000LL), now_(now ? std::move(now) : NowNs(monotonicNs))
{
}

void NextMessageSpin::answered()
{
    answeredAt_ = now_();
}

void NextMessageSpin::arrived()
{
    if (answeredAt_ >= 0 && now_() - answeredAt_ <= windowNs_)
        worthwhile_ = true;
    answeredAt_ = -1;
}

void NextMessageSpin::reset()
{
    answeredAt_ = -1;
    worthwhile_ = true;
}

NextMessageSpin::Outcome NextMessageSpin::wait(qintptr descriptor)
{
    if (windowNs_ == 0 || !worthwhile_ || descriptor < 0)
        return Outcome::Skipped;
    const qint64 start = now_();
    pollfd watched{int(descriptor), POLLIN, 0};
    do {
        // A closed connection or an error reads as readable too: the event
        // loop then finds out what it is.
        if (::poll(&watched, 1, 0) > 0)
            return Outcome::Readable;
    } while (now_() - start < windowNs_);
    worthwhile_ = false;
    return Outcome::TimedOut;
}

} // namespace ovhl7
