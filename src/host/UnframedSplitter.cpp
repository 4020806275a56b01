#include "host/UnframedSplitter.h"

namespace ovhl7 {

namespace {

const QByteArrayView Header("MSH");

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

// First position at or after `from` where a line begins with "MSH". Position
// 0 counts as the beginning of a line only when `zeroIsLineStart`.
qsizetype findHeaderLine(QByteArrayView b, qsizetype from, bool zeroIsLineStart)
{
    for (qsizetype i = b.indexOf(Header, from); i >= 0; i = b.indexOf(Header, i + 1)) {
        if (i == 0 ? zeroIsLineStart : isLineEnd(b[i - 1]))
            return i;
    }
    return -1;
}

// Length of a trailing "M" or "MS" at the beginning of a line: the first
// bytes of a header whose rest has not arrived.
qsizetype partialHeaderTail(QByteArrayView b, bool zeroIsLineStart)
{
    for (qsizetype n = 2; n >= 1; --n) {
        if (b.size() < n || !b.endsWith(Header.first(n)))
            continue;
        const qsizetype at = b.size() - n;
        if (at == 0 ? zeroIsLineStart : isLineEnd(b[at - 1]))
            return n;
    }
    return 0;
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

FrameResult incomplete(FramerState next)
{
    FrameResult r;
    r.next = next;
    return r;
}

// Keeps enough of the end to recognise a line end followed by "MSH" that
// arrives in pieces.
constexpr qsizetype KeptForHeader = 3;
// Skipping, the line end before such a header is kept too: the kept bytes
// are searched without knowing what came before them.
constexpr qsizetype KeptWhenSkipping = KeptForHeader + 1;

FrameResult skipTail(QByteArrayView b, const FramerState& state, bool quietElapsed)
{
    const qsizetype start = findHeaderLine(b, 0, false);
    if (start >= 0)
        return dropped(b, FrameResult::Reason::SkippedTail, start);
    if (quietElapsed)
        return dropped(b, FrameResult::Reason::SkippedTail, b.size());
    const qsizetype n = qMax<qsizetype>(0, b.size() - KeptWhenSkipping);
    if (n == 0)
        return incomplete(state);
    return dropped(b, FrameResult::Reason::SkippedTail, n, true);
}

} // namespace

FrameResult nextUnframedMessage(QByteArrayView b, const FramerState& state, bool quietElapsed,
                                qsizetype cap)
{
    if (b.isEmpty())
        return incomplete(state);
    if (state.skipping)
        return skipTail(b, state, quietElapsed);

    const bool lineStart = !state.midLine;
    const qsizetype first = findHeaderLine(b, 0, lineStart);
    if (first < 0) {
        const qsizetype keep = quietElapsed ? 0 : partialHeaderTail(b, lineStart);
        if (keep == b.size())
            return incomplete(state);
        FrameResult r = dropped(b, FrameResult::Reason::Noise, b.size() - keep);
        // A kept "M" or "MS" begins a line; otherwise the next read continues
        // the last line unless the noise ended it.
        r.next.midLine = keep == 0 && !isLineEnd(b.back());
        return r;
    }
    if (first > 0)
        return dropped(b, FrameResult::Reason::Noise, first);

    // A header line that began inside the part searched before would have
    // been found then; only its last bytes need a second look.
    const qsizetype from = qMax<qsizetype>(1, state.scanned - KeptForHeader);
    const qsizetype following = findHeaderLine(b, from, true);
    if (following > 0) {
        if (following > cap)
            return dropped(b, FrameResult::Reason::TooLong, following);
        FrameResult r;
        r.kind = FrameResult::Kind::Complete;
        r.consumed = following;
        r.message = b.first(following);
        r.taken = r.message;
        return r;
    }
    // A last "M" or "MS" beginning a line may be the next header, not this
    // message's bytes; once the line is quiet it is the end of this message
    // and counts towards its size.
    if (b.size() - (quietElapsed ? 0 : partialHeaderTail(b, false)) > cap) {
        if (quietElapsed)
            return dropped(b, FrameResult::Reason::TooLong, b.size());
        return dropped(b, FrameResult::Reason::TooLong, b.size() - KeptWhenSkipping, true);
    }
    // A read that ends with a line end says nothing: senders that write a
    // segment at a time end every read so.
    if (quietElapsed) {
        FrameResult r;
        r.kind = FrameResult::Kind::Complete;
        r.consumed = b.size();
        r.message = b;
        r.taken = b;
        return r;
    }
    FramerState next;
    next.scanned = b.size();
    return incomplete(next);
}

} // namespace ovhl7
