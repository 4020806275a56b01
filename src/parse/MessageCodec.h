#pragma once

#include <QByteArray>
#include <QByteArrayView>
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
    QString decode(QByteArrayView bytes) const;
    QByteArray encode(const QString& text) const;

  private:
    Charset charset_;
};

} // namespace ovhl7
