#include "host/MllpFramer.h"

#include <cstring>

namespace ovhl7 {

namespace {

// The first end block at or after `from`: its first byte by memchr, which
// goes many bytes at a time, where a two-byte pattern search goes one.
qsizetype findEndBlock(QByteArrayView b, qsizetype from)
{
    if (b.size() < 2)
        return -1;
    const char* data = b.data();
    const char* const last = data + b.size() - 1; // an end block needs two bytes
    for (const char* p = data + from; p < last;) {
        p = static_cast<const char*>(std::memchr(p, MllpEndBlock1, size_t(last - p)));
        if (!p)
            break;
        if (p[1] == MllpEndBlock2)
            return p - data;
        ++p;
    }
    return -1;
}

FrameResult dropped(QByteArrayView b, FrameResult::Reason reason, qsizetype consumed,
                    bool skipping = false)
{
    FrameResult r;
    r.kind = FrameResult::Kind::Dropped;
    r.reason = reason;
    r.consumed = consumed;
    r.taken = b.first(consumed);
    r.next.skipping = skipping;
    return r;
}

// How much of an unfinished buffer may be thrown away while keeping a last
// 0x1C that may be the first half of an end block.
qsizetype disposable(QByteArrayView b)
{
    return b.size() - (b.endsWith(MllpEndBlock1) ? 1 : 0);
}

// The rest of an over-long frame: discard through its end block, or up to a
// start block that begins the next frame.
FrameResult skipTail(QByteArrayView b, const FramerState& state)
{
    const qsizetype end = findEndBlock(b, 0);
    const qsizetype start = b.indexOf(MllpStartBlock);
    if (start >= 0 && (end < 0 || start < end))
        return dropped(b, FrameResult::Reason::SkippedTail, start);
    if (end >= 0)
        return dropped(b, FrameResult::Reason::SkippedTail, end + 2);
    const qsizetype n = disposable(b);
    if (n == 0) {
        FrameResult r;
        r.next = state;
        return r;
    }
    return dropped(b, FrameResult::Reason::SkippedTail, n, true);
}

} // namespace

QByteArray mllpFrame(QByteArrayView message)
{
    QByteArray frame;
    frame.reserve(message.size() + 3);
    frame.append(MllpStartBlock).append(message).append(MllpEndBlock);
    return frame;
}

FrameResult nextFramedMessage(QByteArrayView b, const FramerState& state, qsizetype cap)
{
    if (b.isEmpty()) {
        FrameResult r;
        r.next = state;
        return r;
    }
    // A start block right away ends the skipped tail without a step of its
    // own: every Dropped step takes bytes.
    if (state.skipping && b.front() != MllpStartBlock)
        return skipTail(b, state);
    if (b.front() != MllpStartBlock) {
        const qsizetype start = b.indexOf(MllpStartBlock);
        return dropped(b, FrameResult::Reason::Noise, start < 0 ? b.size() : start);
    }

    // The last byte of the part searched before may be the first half of an
    // end block, so the search starts one byte before it.
    const qsizetype from = qMax<qsizetype>(1, state.scanned - 1);
    const qsizetype end = findEndBlock(b, from);
    const qsizetype limit = end < 0 ? b.size() : end;
    const qsizetype restart = b.sliced(0, limit).indexOf(MllpStartBlock, from);
    if (restart > 0)
        return dropped(b, FrameResult::Reason::Abandoned, restart);

    if (end >= 0) {
        const qsizetype length = end - 1;
        if (length > cap)
            return dropped(b, FrameResult::Reason::TooLong, end + 2);
        FrameResult r;
        r.kind = FrameResult::Kind::Complete;
        r.consumed = end + 2;
        r.taken = b.first(r.consumed);
        r.message = b.sliced(1, length);
        return r;
    }
    // A last 0x1C may be the first half of the end block, not message data.
    if (disposable(b) - 1 > cap)
        return dropped(b, FrameResult::Reason::TooLong, disposable(b), true);
    FrameResult r;
    r.next.scanned = b.size();
    return r;
}

} // namespace ovhl7
