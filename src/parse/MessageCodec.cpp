#include "parse/MessageCodec.h"

namespace ovhl7 {

QByteArray characterSetField(QByteArrayView message)
{
    qsizetype lineEnd = message.size();
    for (qsizetype i = 0; i < message.size(); ++i) {
        if (message[i] == '\r' || message[i] == '\n') {
            lineEnd = i;
            break;
        }
    }
    const QByteArrayView line = message.first(lineEnd);
    if (line.size() < 4 || !line.startsWith("MSH"))
        return {};
    const char fs = line[3];
    // Counting from the field separator itself as MSH-1, MSH-18 follows the
    // 17th separator.
    qsizetype pos = 3;
    for (int field = 1; field < 18; ++field) {
        pos = line.indexOf(fs, field == 1 ? pos : pos + 1);
        if (pos < 0)
            return {};
    }
    qsizetype end = line.indexOf(fs, pos + 1);
    if (end < 0)
        end = line.size();
    QByteArray value = line.sliced(pos + 1, end - pos - 1).toByteArray();
    // The repetition separator is the second encoding character.
    if (line.size() > 5) {
        const qsizetype rep = value.indexOf(line[5]);
        if (rep >= 0)
            value.truncate(rep);
    }
    return value.trimmed();
}

MessageCodec MessageCodec::forMessage(QByteArrayView message)
{
    const QByteArray name = characterSetField(message).toUpper();
    return MessageCodec(name == "UNICODE UTF-8" ? Charset::Utf8 : Charset::Latin1);
}

QString MessageCodec::decode(QByteArrayView bytes) const
{
    return charset_ == Charset::Utf8 ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

QByteArray MessageCodec::encode(const QString& text) const
{
    return charset_ == Charset::Utf8 ? text.toUtf8() : text.toLatin1();
}

} // namespace ovhl7
