#include "parse/MessageCodec.h"

namespace ovhl7 {

QString MessageCodec::decode(QByteArrayView bytes) const
{
    return charset_ == Charset::Utf8 ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

QByteArray MessageCodec::encode(const QString& text) const
{
    return charset_ == Charset::Utf8 ? text.toUtf8() : text.toLatin1();
}

} // namespace ovhl7
