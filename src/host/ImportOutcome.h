#pragma once

#include <QString>
#include <functional>

namespace ovhl7 {

struct MessageContext;
struct MessageHeader;

// What the listener does after the import step: acknowledge the message, or
// end the program without acknowledging it (its database could not be
// opened, so the sender must send it again later).
enum class ImportOutcome
{
    Acknowledge,
    Terminate
};

// The import step: runs one complete message, whose header has been read
// already, from end to end.
using ImportHook = std::function<ImportOutcome(MessageContext& ctx, const MessageHeader& header,
                                               const QString& messageText)>;

// The start-up database test: true when every configured database opens.
using TestConnectionsHook = std::function<bool(MessageContext& ctx)>;

} // namespace ovhl7
