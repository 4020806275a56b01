#include "common/CriticalError.h"

#include "common/DatabaseLog.h"
#include "common/LogFiles.h"
#include "common/MessageContext.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace ovhl7 {

namespace {

constexpr int CriticalEventId = 109;

QString programName()
{
    if (QCoreApplication::instance())
        return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return QStringLiteral("ovhl7");
}

} // namespace

QString composeCriticalReport(const MessageContext& ctx, const QString& procedure,
                              const OvError& error)
{
    const QChar cr(13);
    QString form = QStringLiteral("N/A");
    if (ctx.session.activeWindow) {
        const QString w = ctx.session.activeWindow();
        if (!w.isEmpty())
            form = w;
    }
    QStringList lines;
    lines << QStringLiteral("EXE : ") + programName()
          << QStringLiteral("Version : %1.%2.%3")
                 .arg(OVHL7_VERSION_MAJOR)
                 .arg(OVHL7_VERSION_MINOR)
                 .arg(OVHL7_VERSION_PATCH)
          << QStringLiteral("Form : ") + form << QStringLiteral("Function : ") + procedure
          << QStringLiteral("Error # : ") + QString::number(error.number())
          << QStringLiteral("Description : ") + ctx.CriticalText << QString()
          << QStringLiteral("Please call KAV7070 support at 1-800-555-0170 and quote this "
                            "report.");
    return lines.join(cr);
}

void ReportCriticalError(MessageContext& ctx, const QString& procedure, const OvError& error)
{
    ctx.CriticalText = QStringLiteral("Critical Error: ") + procedure + QStringLiteral(" -- ") +
                       error.description();

    // From here on a failing step must not stop the next one: the report is
    // the last line of defence.
    QString report;
    try {
        report = composeCriticalReport(ctx, procedure, error);
    } catch (...) {
    }
    const QString crlf = QStringLiteral("\r\n");
    if (procedure != QLatin1String("WriteToLog")) {
        try {
            WriteToLog(ctx, procedure + crlf + report + crlf, 1, QString());
        } catch (...) {
        }
    }
    // A lost server connection is not a fault of the message: the import
    // driver stops without acknowledging it.
    if (error.connectionLost())
        ctx.DatabaseLost = error.description();
    // The message's entry in the database log gets the "Critical Error"
    // outcome; not for time-outs and failed connections (the database is
    // what failed) and not before the message has an entry.
    if (error.number() != ErrorNumbers::CommandTimeout &&
        error.number() != ErrorNumbers::ConnectFailed && !error.connectionLost() &&
        !ctx.LogID.isEmpty()) {
        try {
            ctx.CriticalNotes = procedure + crlf + report + crlf;
            LogProcessed(ctx, ctx.CriticalNotes, QStringLiteral("Critical Error"));
        } catch (...) {
        }
    }
    try {
        ctx.session.setStatus(2, QStringLiteral("Critical Error..."));
    } catch (...) {
    }
    try {
        ctx.session.eventLog().writeError(CriticalEventId, ctx.CriticalText);
    } catch (...) {
    }
}

} // namespace ovhl7
