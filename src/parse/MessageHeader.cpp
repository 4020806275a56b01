#include "parse/MessageHeader.h"

#include "parse/ParseString.h"
#include "parse/SplitTable.h"

#include <QStringList>

namespace ovhl7 {

namespace {

QString charAt(QStringView text, qsizetype index)
{
    return index >= 0 && index < text.size() ? text.sliced(index, 1).toString() : QString();
}

// The split MSH line as CMSH reads it: slot 0 unused, slot n field MSH-n.
QStringList headerTable(const SplitTable& fields)
{
    constexpr int HeaderSlots = 17;
    QStringList table;
    table.reserve(HeaderSlots + 1);
    for (int slot = 0; slot <= HeaderSlots; ++slot)
        table.append(fields[slot].toString());
    return table;
}

bool isCr(char c)
{
    return c == '\r';
}
bool isCr(QChar c)
{
    return c == u'\r';
}
bool isLf(char c)
{
    return c == '\n';
}
bool isLf(QChar c)
{
    return c == u'\n';
}

qsizetype indexOf(QByteArrayView text, char c, qsizetype from)
{
    return text.indexOf(c, from);
}
qsizetype indexOf(QStringView text, char c, qsizetype from)
{
    return text.indexOf(QChar(QLatin1Char(c)), from);
}

bool hasCrLf(QByteArrayView text)
{
    return text.indexOf(QByteArrayView("\r\n")) >= 0;
}
bool hasCrLf(QStringView text)
{
    return text.indexOf(QLatin1StringView("\r\n")) >= 0;
}

// The first line as normaliseLineEnds and GetLine see it, found without
// converting the whole message: the LF of a CR LF is no character of any
// line, and a lone LF ends a line unless the text has CR LF pairs.
template <typename View> View firstLineOf(View text)
{
    int crLf = -1; // not looked for yet: only a lone LF needs to know
    auto endsLine = [&](qsizetype i) {
        if (isCr(text[i]))
            return true;
        if (!isLf(text[i]))
            return false;
        if (i > 0 && isCr(text[i - 1]))
            return true;
        if (crLf < 0)
            crLf = hasCrLf(text) ? 1 : 0;
        return crLf == 0;
    };
    const qsizetype n = text.size();
    qsizetype start = 0;
    while (start < n && endsLine(start))
        ++start;
    // The line ends at the next CR, or before it at an LF that ends lines.
    qsizetype end = indexOf(text, '\r', start);
    if (end < 0)
        end = n;
    const View line = text.first(end);
    for (qsizetype lf = indexOf(line, '\n', start); lf >= 0; lf = indexOf(line, '\n', lf + 1)) {
        if (endsLine(lf)) {
            end = lf;
            break;
        }
    }
    return text.sliced(start, end - start);
}

MessageHeader headerFromLine(QStringView line, const Delimiters& previous)
{
    MessageHeader h;
    Delimiters& d = h.delimiters;
    const QString field = charAt(line, 3);
    FieldTable fields;
    const int n = ParseString(line, fields, field, [&](const OvError& e) { h.splitError = e; });
    h.msh.Init_MSH(headerTable(fields));

    h.recognised = n >= 9 && fields[1].compare(QLatin1StringView("MSH"), Qt::CaseInsensitive) == 0;
    if (!h.recognised) {
        d = previous;
        d.field = field;
        return h;
    }
    d.field = field;
    const QStringView encoding = fields[2];
    d.component = charAt(encoding, 0);
    d.repetition = charAt(encoding, 1);
    d.escape = charAt(encoding, 2);
    // HL7 2.7 adds a fifth encoding character (truncation): the
    // sub-component separator stays the 4th.
    d.subComponent =
        encoding.size() >= 4 ? charAt(encoding, 3) : charAt(encoding, encoding.size() - 1);

    // The first repetition names the message's own character set.
    QStringView characterSet = fields[18];
    if (!d.repetition.isEmpty()) {
        const qsizetype rep = characterSet.indexOf(d.repetition.front());
        if (rep >= 0)
            characterSet = characterSet.first(rep);
    }
    h.characterSet = characterSet.trimmed().toString();
    if (h.characterSet.compare(QLatin1StringView("UNICODE UTF-8"), Qt::CaseInsensitive) == 0)
        h.charset = MessageCodec::Charset::Utf8;
    return h;
}

} // namespace

QString normaliseLineEnds(const QString& message)
{
    qsizetype lf = message.indexOf(QChar(u'\n'));
    if (lf < 0)
        return message;
    bool crLf = false;
    for (; lf >= 0 && !crLf; lf = message.indexOf(QChar(u'\n'), lf + 1))
        crLf = lf > 0 && message.at(lf - 1) == u'\r';
    if (!crLf) {
        QString text = message;
        text.replace(QChar(u'\n'), QChar(u'\r'));
        return text;
    }
    // One pass that drops the LF of every CR LF; lone LFs stay data.
    QString text(message.size(), Qt::Uninitialized);
    const QChar* in = message.constData();
    const QChar* const end = in + message.size();
    QChar* out = text.data();
    QChar previous;
    for (; in != end; ++in) {
        if (!(*in == u'\n' && previous == u'\r'))
            *out++ = *in;
        previous = *in;
    }
    text.truncate(out - text.constData());
    return text;
}

MessageHeader readMessageHeader(QStringView message, const Delimiters& previous)
{
    return headerFromLine(firstLineOf(message), previous);
}

MessageHeader readMessageHeader(QByteArrayView message, const Delimiters& previous)
{
    // The separators and MSH-18 are ASCII, and no byte of a UTF-8 sequence
    // is: the line read byte for byte finds the character set.
    const QByteArrayView line = firstLineOf(message);
    MessageHeader h = headerFromLine(QString::fromLatin1(line), previous);
    if (h.charset == MessageCodec::Charset::Utf8) {
        h = headerFromLine(QString::fromUtf8(line), previous);
        h.charset = MessageCodec::Charset::Utf8;
    }
    h.line = line.toByteArray();
    return h;
}

CMSH echoedHeaderFields(const MessageHeader& header)
{
    if (header.charset != MessageCodec::Charset::Utf8 || invalidUtf8Offsets(header.line).isEmpty())
        return header.msh;
    const MessageCodec codec(header.charset);
    return headerFromLine(codec.decodeKeepingBytes(header.line), header.delimiters).msh;
}

} // namespace ovhl7
