#pragma once

#include "common/Delimiters.h"
#include "parse/CMSA.h"
#include "parse/CMSH.h"
#include "parse/MessageCodec.h"

#include <QByteArray>
#include <QString>

namespace ovhl7 {

struct MessageHeader;

// An acknowledgement: one MSH and one MSA, filled on creation from the
// received header and the received message's delimiters.
class CAcknowledge
{
  public:
    CAcknowledge(const CMSH& received, const Delimiters& delimiters);

    CMSH& Ack_MSH() { return msh_; }
    CMSA& Ack_MSA() { return msa_; }

    // "MSH" + 16 fields + CR + "MSA" + 5 fields + CR, every field preceded by
    // the received field separator, empty trailing fields included.
    QString CreateAck() const;

  private:
    QString fieldSeparator_;
    CMSH msh_;
    CMSA msa_;
};

// The separators an acknowledgement is written with: the received ones, or
// "|" and "^~\&" where those cannot be written (missing, a line end, a
// framing byte, more than one byte in the message's character set, e.g. a
// byte that is no UTF-8 in a UTF-8 message, a letter or digit as field
// separator, an encoding character equal to the field separator), so that
// the sender can always read it.
Delimiters acknowledgementDelimiters(const Delimiters& received,
                                     MessageCodec::Charset charset = MessageCodec::Charset::Latin1);

// The acknowledgement that accepts the message of `header`: MSA code "AA"
// with an empty text, MSH message type "ACK" and time `messageTime`
// (yyyymmddhhnnss), in the message's own character set, framed when `framed`.
// The fields it copies go back as they were received, byte for byte.
QByteArray acceptAcknowledgement(const MessageHeader& header, const QString& messageTime,
                                 bool framed);

} // namespace ovhl7
