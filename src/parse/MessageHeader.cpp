#include "parse/MessageHeader.h"

#include "common/MessageContext.h"
#include "parse/CMSH.h"
#include "parse/SplitTable.h"

#include <QStringList>

namespace ovhl7 {

namespace {

const QString CrLf = QStringLiteral("\r\n");

void appendLine(QString& resultText, const QString& line)
{
    resultText += line;
    resultText += CrLf;
}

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

QString readMessageHeader(MessageContext& ctx, CMSH& mainMsh, const QString& message,
                          const SplitErrorHandler& onSplitError)
{
    const QString text = normaliseLineEnds(message);
    QStringView rest = text;
    FieldTable fields;

    // MSH: the separators and the event.
    const QStringView first = GetLine(rest);
    ctx.delimiters.field = charAt(first, 3);
    const int n = ParseString(first, fields, ctx.delimiters.field, onSplitError);
    mainMsh.Init_MSH(headerTable(fields));

    bool eventInMsh = false;
    if (n < 9 || fields[1].compare(QLatin1StringView("MSH"), Qt::CaseInsensitive) != 0) {
        appendLine(ctx.ResultText, QStringLiteral("Error: The first line isn't MSH or doesn't "
                                                  "have enough information. "));
    } else {
        const QStringView encoding = fields[2];
        Delimiters& d = ctx.delimiters;
        d.component = charAt(encoding, 0);
        d.repetition = charAt(encoding, 1);
        d.escape = charAt(encoding, 2);
        // HL7 2.7 adds a fifth encoding character (truncation): the
        // sub-component separator stays the 4th.
        d.subComponent =
            encoding.size() >= 4 ? charAt(encoding, 3) : charAt(encoding, encoding.size() - 1);

        const QStringView messageType = fields[9];
        if (!d.component.isEmpty() && messageType.contains(d.component.front())) {
            eventInMsh = true;
            QStringView trigger = messageType.sliced(messageType.indexOf(d.component.front()) + 1);
            const qsizetype end = trigger.indexOf(d.component.front());
            if (end >= 0)
                trigger = trigger.first(end);
            ctx.Event = trigger.toString().toUpper();
        }
    }

    const Delimiters& d = ctx.delimiters;
    if (d.component.isEmpty() || d.repetition.isEmpty() || d.escape.isEmpty() ||
        d.subComponent.isEmpty())
        appendLine(ctx.ResultText, QStringLiteral("Error: All delimeters must have a value. "));
    else if (ctx.Event.isEmpty() && eventInMsh)
        appendLine(ctx.ResultText, QStringLiteral("Error: Missing Event. "));

    // EVN, unless a scheduling message names its event in MSH.
    const bool scheduling = eventInMsh && ctx.Event.startsWith(u'S');
    if (ctx.ResultText.isEmpty() && !scheduling) {
        const QStringView second = GetLine(rest);
        const int m = ParseString(second, fields, d.field, onSplitError);
        const QStringView evnEvent = fields[2];
        if (m < 2 || fields[1].compare(QLatin1StringView("EVN"), Qt::CaseInsensitive) != 0) {
            appendLine(ctx.ResultText, QStringLiteral("Error: The second line isn't EVN or "
                                                      "doesn't have enough information. "));
        } else if (!evnEvent.isEmpty() && evnEvent.compare(ctx.Event, Qt::CaseInsensitive) != 0 &&
                   eventInMsh) {
            appendLine(ctx.ResultText, QStringLiteral("Error: Event in MSH(") + ctx.Event +
                                           QStringLiteral(") and EVN(") + evnEvent.toString() +
                                           QStringLiteral(") are different. "));
        } else if (!eventInMsh) {
            ctx.Event = evnEvent.toString();
        }
    }
    return text;
}

} // namespace ovhl7
