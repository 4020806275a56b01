#pragma once

#include "common/Delimiters.h"
#include "db/OvError.h"
#include "parse/CMSH.h"
#include "parse/MessageCodec.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>

namespace ovhl7 {

// The header of one received message, read once from its first line and
// handed to everything that needs it: the parser, the import driver and the
// acknowledgement.
struct MessageHeader
{
    // The field separator is the 4th character of the first line; the others
    // come from MSH-2 (component, repetition, escape, then the sub-component
    // separator: the 4th, or the last of a shorter MSH-2). A line that is no
    // header leaves them as the previous message set them.
    Delimiters delimiters;
    // The split first line through Init_MSH, filled whether or not it is a
    // header, as the acknowledgement echoes it either way.
    CMSH msh;
    // MSH-18, its first repetition without surrounding blanks.
    QString characterSet;
    // "UNICODE UTF-8" is UTF-8; anything else, or no header, ISO 8859-1.
    MessageCodec::Charset charset = MessageCodec::Charset::Latin1;
    // The first line is MSH (in any case) with at least 8 fields.
    bool recognised = false;
    // The first line as received (from the bytes only).
    QByteArray line;
    // The first line had more fields than a line may have: it counts as
    // empty, and the parser reports this when it checks the header.
    std::optional<OvError> splitError;
};

// The message with every line ended by CR: CR LF pairs become CR when the
// text has any; otherwise lone LFs become CR.
QString normaliseLineEnds(const QString& message);

// Reads the header from the first non-empty line of the message, with the
// line ends read as normaliseLineEnds reads them. previous holds the
// delimiters of the message before.
MessageHeader readMessageHeader(QStringView message, const Delimiters& previous);

// The same from the received bytes: the header's character set decides how
// its fields are decoded.
MessageHeader readMessageHeader(QByteArrayView message, const Delimiters& previous);

// The header fields as the acknowledgement echoes them: bytes that are no
// valid UTF-8 in a UTF-8 header are kept (MessageCodec::decodeKeepingBytes),
// so that the sender finds its control id as it sent it.
CMSH echoedHeaderFields(const MessageHeader& header);

} // namespace ovhl7
