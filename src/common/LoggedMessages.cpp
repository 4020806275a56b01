#include "common/LoggedMessages.h"

#include <QRegularExpression>

namespace ovhl7 {

namespace {

const QString StampFormat = QStringLiteral("yyyy/MM/dd HH:mm:ss");

// The data without framing, cut to whole messages: from the first "MSH".
QByteArray messageOf(QByteArray data)
{
    data.replace('\x0b', QByteArray()).replace('\x1c', QByteArray());
    const qsizetype msh = data.indexOf("MSH");
    if (msh < 0)
        return {};
    data = data.mid(msh);
    while (data.endsWith('\r') || data.endsWith('\n'))
        data.chop(1);
    // An excerpt of a dropped over-long message is no message.
    if (data.endsWith("..."))
        return {};
    return data + '\r';
}

// Where the data that begins at `begin` ends: framed data at its end block
// (whatever line ends it holds), other data at the first CR LF, which the
// log added after it.
qsizetype dataEnd(const QByteArray& text, qsizetype begin, qsizetype limit)
{
    if (text.mid(begin, 1) == "\x0b") {
        const qsizetype endBlock = text.indexOf('\x1c', begin);
        if (endBlock >= 0 && endBlock < limit)
            return endBlock + 1;
    }
    const qsizetype end = text.indexOf("\r\n", begin);
    return end < 0 || end > limit ? limit : end;
}

QString outcomeIn(const QByteArray& entryRest)
{
    for (const QByteArray& line : entryRest.split('\n')) {
        const QByteArray l = line.trimmed();
        if (l.startsWith("Processed: "))
            return QStringLiteral("Processed");
        if (l.startsWith("Not processed: "))
            return QStringLiteral("Not Processed");
        if (l.startsWith("Critical Error: "))
            return QStringLiteral("Critical Error");
    }
    return {};
}

QList<LoggedMessage> fromActivityFile(const QByteArray& text)
{
    static const QRegularExpression header(
        QStringLiteral("\\r\\n(\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d)  TCP Connection: Data "
                       "Arrival\\r\\n"));
    const QString latin = QString::fromLatin1(text); // one character per byte: offsets agree
    QList<LoggedMessage> out;
    QRegularExpressionMatchIterator it = header.globalMatch(latin);
    QList<QRegularExpressionMatch> matches;
    while (it.hasNext())
        matches.append(it.next());
    for (qsizetype i = 0; i < matches.size(); ++i) {
        const qsizetype begin = matches[i].capturedEnd();
        const qsizetype next =
            i + 1 < matches.size() ? matches[i + 1].capturedStart() : text.size();
        const qsizetype end = dataEnd(text, begin, next);
        LoggedMessage m;
        m.arrival = QDateTime::fromString(matches[i].captured(1), StampFormat);
        m.message = messageOf(text.mid(begin, end - begin));
        m.outcome = outcomeIn(text.mid(end, next - end));
        if (!m.message.isEmpty())
            out.append(m);
    }
    return out;
}

QList<LoggedMessage> fromErrorFile(const QByteArray& text)
{
    static const QRegularExpression header(
        QStringLiteral("(?:^|\\r\\n)Time:(\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d)\\r\\n"));
    QList<QRegularExpressionMatch> matches;
    for (auto it = header.globalMatch(QString::fromLatin1(text)); it.hasNext();)
        matches.append(it.next());
    QList<LoggedMessage> out;
    QByteArray previous;
    for (qsizetype i = 0; i < matches.size(); ++i) {
        const qsizetype begin = matches[i].capturedEnd();
        const qsizetype next =
            i + 1 < matches.size() ? matches[i + 1].capturedStart() : text.size();
        const qsizetype end = dataEnd(text, begin, next);
        // A long message is kept only in part there: it cannot be sent again
        // from this file (the activity file has it whole).
        if (text.mid(end, next - end).startsWith("\r\n[the first "))
            continue;
        const QByteArray message = messageOf(text.mid(begin, end - begin));
        if (message.isEmpty() || message == previous)
            continue;
        previous = message;
        out.append({QDateTime::fromString(matches[i].captured(1), StampFormat),
                    QStringLiteral("Critical Error"), message});
    }
    return out;
}

} // namespace

QList<LoggedMessage> readLoggedMessages(const QByteArray& fileText)
{
    const bool errorEntries = fileText.startsWith("Time:") || fileText.contains("\r\nTime:");
    if (errorEntries && !fileText.contains("TCP Connection: Data Arrival\r\n"))
        return fromErrorFile(fileText);
    return fromActivityFile(fileText);
}

} // namespace ovhl7
