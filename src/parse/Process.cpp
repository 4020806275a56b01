#include "parse/Process.h"

#include "common/CriticalError.h"
#include "common/DatabaseLog.h"
#include "common/ImportTable.h"
#include "common/LogFiles.h"
#include "common/MessageContext.h"
#include "common/MessageKeyProcedures.h"
#include "common/Trap.h"
#include "parse/HeaderChecks.h"
#include "parse/ImportRowBuilder.h"
#include "parse/KeyChecks.h"
#include "parse/KnownSegments.h"

namespace ovhl7 {

namespace {

const QString CrLf = QStringLiteral("\r\n");

void logReceivedData(MessageContext& ctx, const QString& logFlag)
{
    if (logFlag != QLatin1StringView("Y"))
        return;
    // Put together in one piece: the message may be long.
    const QLatin1StringView arrival("  TCP Connection: Data Arrival");
    QString text;
    text.reserve(2 * CrLf.size() + ctx.ArrivalTime.size() + arrival.size() +
                 ctx.session.receiveBuffer.size());
    text += CrLf;
    text += ctx.ArrivalTime;
    text += arrival;
    text += CrLf;
    text += ctx.session.receiveBuffer;
    WriteToLog(ctx, text, 0, ctx.keys.CareType);
}

// The event table's row for ctx.Event: the event to process the message
// under and its special-echo code. False when the event is not listed.
bool assignEvent(MessageContext& ctx)
{
    std::optional<Recordset> rows = GetAssignedEvent(ctx, ctx.Event);
    if (!rows)
        return false;
    const bool found = trapped(ctx, QStringLiteral("GetAssignedEvent"), false, [&] {
        if (rows->eof())
            return false;
        const QVariant echo = rows->field(QStringLiteral("event_echo"));
        if (echo.isNull())
            return false;
        const QVariant special = rows->field(QStringLiteral("SpecialEcho"));
        ctx.Event = echo.toString().trimmed();
        ctx.SpecialEcho = special.isNull() ? QString() : special.toString().trimmed().toUpper();
        return true;
    });
    rows->Close();
    return found;
}

KnownSegments knownSegments(MessageContext& ctx)
{
    KnownSegments known;
    std::optional<Recordset> rows = GetSegmentID(ctx);
    if (!rows)
        return known;
    trapped(ctx, QStringLiteral("GetSegmentID"), [&] {
        for (rows->MoveFirst(); !rows->eof(); rows->MoveNext())
            known.add(rows->field(QStringLiteral("segmentid")).toString());
    });
    rows->Close();
    return known;
}

void writeRows(MessageContext& ctx, const QVector<ImportRow>& rows)
{
    const QString name = QStringLiteral("AddNewRecord");
    trapped(ctx, name, [&] {
        if (!ctx.connection)
            throw OvError(ErrorNumbers::ConnectionUnusable,
                          QStringLiteral("No database connection is open."));
        writeImportRows(*ctx.connection, rows, [&](const ImportRow&, const OvError& e) {
            ReportCriticalError(ctx, name, e);
        });
    });
}

} // namespace

void Process(MessageContext& ctx, const MessageHeader& header, const QString& text,
             const QString& logFlag)
{
    const SplitErrorHandler onSplitError = [&ctx](const OvError& e) {
        ReportCriticalError(ctx, QStringLiteral("ParseString"), e);
    };

    // Header and EVN: a rejected message touches no import row.
    const QString message = checkMessageHeader(ctx, header, text, onSplitError);
    if (!ctx.ResultText.isEmpty()) {
        logReceivedData(ctx, logFlag);
        return;
    }

    if (!assignEvent(ctx))
        ctx.ResultText +=
            QStringLiteral("Error: Unknown Event(") + ctx.Event + QStringLiteral(").") + CrLf;
    if (!ctx.ResultText.isEmpty()) {
        // The sender gets its acknowledgement all the same: the log file is
        // the one place that keeps what was received.
        logReceivedData(ctx, logFlag);
        return;
    }

    // The message's rows replace the previous message's, written in one go.
    ClearImportTable(ctx);
    const KnownSegments known = knownSegments(ctx);
    QVector<ImportRow> rows;
    {
        ImportRowBuilder builder(ctx.delimiters, known, rows, onSplitError);
        builder.build(message);
    }
    writeRows(ctx, rows);

    CheckValid(ctx);
    logReceivedData(ctx, logFlag);
    LogMessage(ctx);
    ctx.ResultText += checkMessageKeys(ctx.keys, ctx.Event, ctx.SpecialEcho);
}

} // namespace ovhl7
