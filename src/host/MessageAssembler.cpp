#include "host/MessageAssembler.h"

#include "host/MllpFramer.h"
#include "host/UnframedSplitter.h"

namespace ovhl7 {

MessageAssembler::MessageAssembler(bool framed, qsizetype cap) : framed_(framed), cap_(cap) {}

void MessageAssembler::append(QByteArrayView bytes)
{
    // Taken bytes are removed in one go rather than message by message, so
    // that a read holding many messages is not copied once per message.
    if (start_ > 0 && start_ * 2 >= buffer_.size()) {
        buffer_.remove(0, start_);
        start_ = 0;
    }
    buffer_.append(bytes);
}

FrameResult MessageAssembler::next(bool quietElapsed)
{
    // Emptied here rather than after the step that took the last bytes: that
    // step's views point into the buffer.
    if (start_ > 0 && start_ == buffer_.size()) {
        buffer_.truncate(0); // keeps the allocation for the next message
        start_ = 0;
    }
    const QByteArrayView view = pending();
    const FrameResult r = framed_ ? nextFramedMessage(view, state_, cap_)
                                  : nextUnframedMessage(view, state_, quietElapsed, cap_);
    state_ = r.next;
    start_ += r.consumed;
    return r;
}

bool MessageAssembler::hasPartial() const
{
    // The kept end of an over-long message that was dropped is no message.
    return !state_.skipping && !isBlank(pending());
}

void MessageAssembler::clear()
{
    buffer_.clear();
    start_ = 0;
    state_ = FramerState{};
}

bool isBlank(QByteArrayView bytes)
{
    for (char c : bytes) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return false;
    }
    return true;
}

} // namespace ovhl7
