#include "host/MessageReply.h"

#include "common/ClearVariables.h"
#include "common/Clock.h"
#include "common/LogFiles.h"
#include "common/MessageContext.h"
#include "host/CAcknowledge.h"
#include "parse/MessageHeader.h"

namespace ovhl7 {

namespace {

// The stored text has U+FFFD where the bytes were no UTF-8; the log says
// where they were, so that the message can be found and mended.
void reportInvalidUtf8(MessageContext& ctx, QByteArrayView message)
{
    const QList<qsizetype> offsets = invalidUtf8Offsets(message);
    if (offsets.isEmpty())
        return;
    constexpr qsizetype Listed = 10;
    QStringList at;
    for (qsizetype i = 0; i < qMin(Listed, offsets.size()); ++i)
        at << QString::number(offsets[i]);
    if (offsets.size() > Listed)
        at << QStringLiteral("...");
    WriteToLog(ctx,
               QStringLiteral("Invalid UTF-8 in the message received on %1: %2 byte(s) at "
                              "offset(s) %3 kept as U+FFFD")
                   .arg(ctx.ArrivalTime)
                   .arg(offsets.size())
                   .arg(at.join(QStringLiteral(", "))),
               0, QString());
}

} // namespace

MessageReply replyTo(MessageContext& ctx, const FrameResult& frame, const ImportHook& import,
                     bool framed)
{
    // Read before anything else, so that the delimiters survive to the next
    // message even when nothing parses this one.
    const MessageHeader header = readMessageHeader(frame.message, ctx.delimiters);
    ctx.delimiters = header.delimiters;
    const MessageCodec codec(header.charset);
    ClearVariables(ctx);
    ctx.session.receiveBuffer = codec.decode(frame.taken);
    ctx.MessageText = codec.decode(frame.message);
    if (header.charset == MessageCodec::Charset::Utf8)
        reportInvalidUtf8(ctx, frame.message);
    ctx.session.setStatus(1, QStringLiteral("Processing Data..."));

    MessageReply reply;
    if (import)
        reply.outcome = import(ctx, header, ctx.MessageText);
    if (reply.outcome == ImportOutcome::Acknowledge)
        reply.acknowledgement =
            acceptAcknowledgement(header, ackStamp(ctx.session.clock().now()), framed);
    return reply;
}

} // namespace ovhl7
