#pragma once

#include "host/FrameResult.h"
#include "host/ImportOutcome.h"

#include <QByteArray>

namespace ovhl7 {

struct MessageContext;

// What one complete message gets in return.
struct MessageReply
{
    ImportOutcome outcome = ImportOutcome::Acknowledge;
    // The acceptance to send back; empty with Terminate.
    QByteArray acknowledgement;
};

// Everything between a complete message and its answer, with no socket:
// reads the header once, clears the message keys and texts, decodes the
// message in the character set the header names (ReceiveBuffer with its
// framing, MessageText without), runs the import step, if any, and builds
// the "AA" acknowledgement in the same character set, framed when `framed`.
// frame must be Complete.
MessageReply replyTo(MessageContext& ctx, const FrameResult& frame, const ImportHook& import,
                     bool framed);

} // namespace ovhl7
