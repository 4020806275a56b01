/*
 * Converts message bytes to text and back in ISO 8859-1 or UTF-8. validUtf8Length checks one UTF-8
 * sequence and drives both invalidUtf8Offsets and decodeKeepingBytes. decodeKeepingBytes maps each
 * invalid byte to a lone low surrogate, and encode maps such a character back to the byte it came
 * from.
 */
#include "parse/MessageCodec.h"

namespace ovhl7 {

namespace {

// The characters that stand for bytes that are no valid UTF-8 (each such byte
// is 0x80 or above): low surrogates, which no valid text holds alone.
constexpr char16_t KeptByteBase = 0xDC00;

bool isKeptByte(const QChar* s, qsizetype i)
{
    const char16_t c = s[i].unicode();
    // A low surrogate right after a high one is half of a valid pair, not a kept byte.
    return c >= KeptByteBase + 0x80 && c <= KeptByteBase + 0xFF &&
           (i == 0 || !s[i - 1].isHighSurrogate());
}

bool isContinuation(uchar c)
{
    return (c & 0xC0) == 0x80;
}

} // namespace

qsizetype validUtf8Length(QByteArrayView bytes, qsizetype at)
{
    // at must be below bytes.size(): p[0] is read before any length check.
    const auto* p = reinterpret_cast<const uchar*>(bytes.data()) + at;
    const qsizetype n = bytes.size() - at;
    const uchar c = p[0];
    if (c < 0x80)
        return 1;
    qsizetype len = 0;
    // E0 and F0 need a higher second byte to rule out overlong forms; ED needs a lower one to rule
    // out surrogates U+D800 to U+DFFF, and F4 a lower one to stay within U+10FFFF.
    uchar min2 = 0x80, max2 = 0xBF; // range of the second byte (no overlong, no surrogate)
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0)
            min2 = 0xA0;
        else if (c == 0xED)
            max2 = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0)
            min2 = 0x90;
        else if (c == 0xF4)
            max2 = 0x8F;
    } else {
        // Continuation bytes, C0, C1 and F5 to FF begin no sequence.
        return 0;
    }
    // Too few bytes left means a sequence cut short at the end.
    if (n < len || p[1] < min2 || p[1] > max2)
        return 0;
    // Beyond the second byte only the 10xxxxxx form is checked.
    for (qsizetype i = 2; i < len; ++i) {
        if (!isContinuation(p[i]))
            return 0;
    }
    return len;
}

QList<qsizetype> invalidUtf8Offsets(QByteArrayView bytes)
{
    QList<qsizetype> out;
    for (qsizetype i = 0; i < bytes.size();) {
        const qsizetype len = validUtf8Length(bytes, i);
        // An invalid byte is reported alone and scanning resumes at the next byte: 41 C3 28 gives
        // offset 1, then 28 is read as ASCII.
        if (len == 0)
            out.append(i++);
        else
            i += len;
    }
    return out;
}

QString MessageCodec::decode(QByteArrayView bytes) const
{
    return charset_ == Charset::Utf8 ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

QString MessageCodec::decodeKeepingBytes(QByteArrayView bytes) const
{
    if (charset_ != Charset::Utf8)
        return QString::fromLatin1(bytes);
    QString text;
    text.reserve(bytes.size());
    qsizetype run = 0; // start of the valid bytes not appended yet
    for (qsizetype i = 0; i < bytes.size();) {
        const qsizetype len = validUtf8Length(bytes, i);
        if (len > 0) {
            i += len;
            continue;
        }
        // Valid bytes go through fromUtf8 in runs; each invalid byte, always 0x80 or above,
        // becomes 0xDC00 plus its value, so 0xC3 becomes U+DCC3.
        text += QString::fromUtf8(bytes.sliced(run, i - run));
        text += QChar(char16_t(KeptByteBase + uchar(bytes[i])));
        run = ++i;
    }
    text += QString::fromUtf8(bytes.sliced(run));
    return text;
}

QByteArray MessageCodec::encode(const QString& text) const
{
    if (charset_ != Charset::Utf8)
        return text.toLatin1();
    const QChar* s = text.constData();
    QByteArray out;
    qsizetype run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isKeptByte(s, i))
            continue;
        out += QStringView(s + run, i - run).toUtf8();
        // Subtracting the base gives back the byte: U+DCC3 yields 0xC3.
        out += char(s[i].unicode() - KeptByteBase);
        run = i + 1;
    }
    // run still 0 means no kept byte was found, so the whole text is encoded in one call.
    if (run == 0)
        return text.toUtf8();
    out += QStringView(s + run, text.size() - run).toUtf8();
    return out;
}

} // namespace ovhl7
