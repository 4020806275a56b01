#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace ovhl7 {

// The character set of a message, named in its header field MSH-18 (see
// MessageHeader): "UNICODE UTF-8" is UTF-8; "8859/1", "ASCII" or nothing is
// ISO 8859-1. Other names are read as ISO 8859-1 too, which keeps every
// byte. The acknowledgement goes back in the character set of the message it
// answers.
class MessageCodec
{
  public:
    enum class Charset
    {
        Latin1,
        Utf8
    };

    explicit MessageCodec(Charset charset = Charset::Latin1) : charset_(charset) {}

    Charset charset() const { return charset_; }
    // Invalid UTF-8 becomes U+FFFD.
    QString decode(QByteArrayView bytes) const;
    // Keeps every byte: in UTF-8, each byte that is no valid UTF-8 becomes a
    // character that encode turns back into that byte, so that what is
    // echoed to the sender (the control id) comes back as it was received.
    // Not for text that is stored.
    QString decodeKeepingBytes(QByteArrayView bytes) const;
    QByteArray encode(const QString& text) const;

  private:
    Charset charset_;
};

// Length of the valid UTF-8 sequence at `at` (1 to 4), or 0 when the byte
// there begins none.
qsizetype validUtf8Length(QByteArrayView bytes, qsizetype at);

// Offsets of the bytes that are no valid UTF-8.
QList<qsizetype> invalidUtf8Offsets(QByteArrayView bytes);

} // namespace ovhl7
