/*
 * Validates a message's header lines and sets its event and delimiters in the shared context,
 * appending one CR LF-ended error line per problem. The MSH check runs first. The EVN check runs
 * only when ResultText is still empty, which also counts text left there before the call, and the
 * message is not a scheduling one. The normalised text is returned whether or not errors were
 * found.
 */
#include "parse/HeaderChecks.h"

#include "common/MessageContext.h"
#include "parse/MessageHeader.h"
#include "parse/SplitTable.h"

namespace ovhl7 {

namespace {

const QString CrLf = QStringLiteral("\r\n");

void appendLine(QString& resultText, const QString& line)
{
    resultText += line;
    resultText += CrLf;
}

bool isSoftwareSegment(QStringView line, const QString& fieldSeparator)
{
    if (fieldSeparator.isEmpty() || !line.startsWith(QLatin1StringView("SFT"), Qt::CaseInsensitive))
        return false;
    // "SFT" alone or followed by the field separator counts; "SFTX|..." does not.
    return line.size() == 3 || line.sliced(3).startsWith(fieldSeparator);
}

} // namespace

QString checkMessageHeader(MessageContext& ctx, const MessageHeader& header, const QString& message,
                           const SplitErrorHandler& onSplitError)
{
    const QString text = normaliseLineEnds(message);
    QStringView rest = text;
    // This moves rest past the MSH line, so the next GetLine yields the second line.
    GetLine(rest); // the header line, read already
    if (header.splitError && onSplitError)
        onSplitError(*header.splitError);
    ctx.delimiters = header.delimiters;
    const Delimiters& d = ctx.delimiters;
    // The event is this message's own: a refused header must not pass for
    // the previous message's event in the outcome line.
    ctx.Event.clear();

    // MSH: the event.
    bool eventInMsh = false;
    if (!header.recognised) {
        appendLine(ctx.ResultText, QStringLiteral("Error: The first line isn't MSH or doesn't "
                                                  "have enough information. "));
    } else {
        const QStringView messageType = header.msh.MessageType;
        // For example, MSH-9 "ADT^A01^ADT_A01" with ^ as the component separator: the text after
        // the first ^ is cut at the next ^, giving "A01".
        if (!d.component.isEmpty() && messageType.contains(d.component.front())) {
            eventInMsh = true;
            QStringView trigger = messageType.sliced(messageType.indexOf(d.component.front()) + 1);
            const qsizetype end = trigger.indexOf(d.component.front());
            if (end >= 0)
                trigger = trigger.first(end);
            ctx.Event = trigger.toString().toUpper();
        }
    }

    // The delimiter error takes precedence over a missing event. An MSH-9 such as "ADT^" gives an
    // empty event and the Missing Event line.
    if (d.component.isEmpty() || d.repetition.isEmpty() || d.escape.isEmpty() ||
        d.subComponent.isEmpty())
        appendLine(ctx.ResultText, QStringLiteral("Error: All delimeters must have a value. "));
    else if (ctx.Event.isEmpty() && eventInMsh)
        appendLine(ctx.ResultText, QStringLiteral("Error: Missing Event. "));

    // EVN, unless a scheduling message names its event in MSH.
    const bool scheduling = eventInMsh && ctx.Event.startsWith(u'S');
    if (ctx.ResultText.isEmpty() && !scheduling) {
        FieldTable fields;
        // HL7 v2.5 puts software segments (SFT) between MSH and EVN.
        QStringView second = GetLine(rest);
        // Any number of SFT lines are consumed, and the first other line is judged as EVN.
        while (isSoftwareSegment(second, d.field))
            second = GetLine(rest);
        const int m = ParseString(second, fields, d.field, onSplitError);
        // Slot 1 holds the segment id and slot 2 holds EVN-1.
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
            // Without an event in MSH, EVN-1 is taken exactly as given, without upper-casing.
            ctx.Event = evnEvent.toString();
        }
    }
    return text;
}

} // namespace ovhl7
