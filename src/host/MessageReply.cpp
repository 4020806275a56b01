#include "host/MessageReply.h"

#include "common/ClearVariables.h"
#include "common/Clock.h"
#include "common/MessageContext.h"
#include "host/CAcknowledge.h"
#include "parse/MessageHeader.h"

namespace ovhl7 {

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
