#include "host/ImportDriver.h"

#include "common/CTable.h"
#include "common/ClearVariables.h"
#include "common/Command.h"
#include "common/Connection.h"
#include "common/DatabaseLog.h"
#include "common/DatabaseSetup.h"
#include "common/LogFiles.h"
#include "common/MessageContext.h"
#include "common/MessageKeyProcedures.h"
#include "common/Trap.h"
#include "host/CMSH.h"
#include "host/ConnectionPool.h"
#include "host/Dispatch.h"
#include "host/MentalHealthToAcute.h"
#include "parse/Process.h"

namespace ovhl7 {

namespace {

const QString CrLf = QStringLiteral("\r\n");

bool hasError(const QString& text)
{
    return text.contains(QLatin1String("ERROR"), Qt::CaseInsensitive);
}

QString now(const MessageContext& ctx)
{
    return logStamp(ctx.session.clock().now());
}

// Opens database on connection with the program's login; false when it
// cannot be opened.
bool openDatabase(MessageContext& ctx, const QString& database, Connection& connection)
{
    vdb settings = databaseVdb(ctx.session.home(), ctx.session.settings, database);
    return settings.Connected(connection);
}

// "HL7_CheckDatabase": "Y" for the first database, "N" for the second. Any
// failure of the call leaves the message on the first database.
QString routeMessage(Connection& first, const QString& message)
{
    try {
        Command c(first, QStringLiteral("HL7_CheckDatabase"));
        c.append(QStringLiteral("Message"), ParamType::VarChar, ParamDirection::Input, 1000,
                 message.left(1000));
        c.append(QStringLiteral("ChkDatabase"), ParamType::Char, ParamDirection::Output, 1);
        c.execute();
        return c.text(1);
    } catch (const std::exception&) {
        return QStringLiteral("Y");
    }
}

void reportOutcome(MessageContext& ctx, const QString& line, const QString& flag, LogColour colour)
{
    ctx.session.appendLog(CrLf + line + CrLf, colour);
    WriteToLog(ctx, line, 0, ctx.keys.CareType);
    LogProcessed(ctx, line, flag);
}

// The screen says "Not Processed", the log file and the message log "Not
// processed", as operators' log readers expect.
void reportNotProcessed(MessageContext& ctx, const QString& on)
{
    ctx.session.appendLog(CrLf + QStringLiteral("Not Processed: ") + ctx.Event + on + CrLf,
                          LogColour::Magenta);
    const QString line = QStringLiteral("Not processed: ") + ctx.Event + on;
    WriteToLog(ctx, line, 0, ctx.keys.CareType);
    LogProcessed(ctx, line, QStringLiteral("Not Processed"));
}

// The outcome of the pass on Database1 (or the database the message was
// routed to).
void reportFirstPass(MessageContext& ctx, const QString& database)
{
    const QString on = QStringLiteral("   on DataBase(") + database + u')';
    if (!ctx.ResultText.isEmpty()) {
        ctx.session.appendLog(ctx.ResultText, LogColour::Red);
        WriteToLog(ctx, ctx.ResultText, 0, ctx.keys.CareType);
        LogNotes(ctx, ctx.ResultText);
    }
    if (!ctx.CriticalText.isEmpty()) {
        reportOutcome(ctx, QStringLiteral("Critical Error: ") + ctx.Event + on,
                      QStringLiteral("Critical Error"), LogColour::Magenta);
    } else if (hasError(ctx.ResultText)) {
        reportNotProcessed(ctx, on);
    } else {
        reportOutcome(ctx, QStringLiteral("Processed: ") + ctx.Event + on,
                      QStringLiteral("Processed"), LogColour::Blue);
    }
}

void reportTestPass(MessageContext& ctx, const QString& database)
{
    const QString on = QStringLiteral("   on Test DataBase(") + database + u')';
    if (!ctx.ResultText.isEmpty()) {
        ctx.session.appendLog(CrLf + ctx.ResultText + CrLf, LogColour::Red);
        WriteToLog(ctx, CrLf + ctx.ResultText, 0, ctx.keys.CareType);
        LogNotes(ctx, ctx.ResultText);
    }
    if (hasError(ctx.ResultText)) {
        reportNotProcessed(ctx, on);
    } else {
        reportOutcome(ctx, QStringLiteral("Processed: ") + ctx.Event + on,
                      QStringLiteral("Processed"), LogColour::Blue);
    }
}

void releasePass(MessageContext& ctx)
{
    ctx.table.reset();
    ctx.connection = nullptr;
}

// The database of the message could not be opened: nothing may be
// acknowledged, and the program stops so that it can be restarted.
void fatalStop(MessageContext& ctx, const QString& connectFailure)
{
    const QString text = connectFailure + CrLf + QStringLiteral("Not Processed.") + CrLf +
                         QStringLiteral("HL7 will terminate.");
    ctx.session.appendLog(text, LogColour::Magenta);
    WriteToLog(ctx, text + CrLf, 0, QString());
    WriteToLog(ctx, QStringLiteral("Closing from DoImport...ErrHandler ") + now(ctx) + CrLf, 0,
               QString());
}

} // namespace

void DoInsertData(MessageContext& ctx, CMSH& mainMsh, const QString& message,
                  const QString& logFlag)
{
    trapped(ctx, QStringLiteral("DoInsertData"), [&] {
        Process(ctx, mainMsh, message, logFlag);

        ctx.table = std::make_unique<CTable>();
        ctx.table->DB_Connect(*ctx.connection);
        ctx.table->LoadData(ctx);

        if (!ctx.ResultText.isEmpty())
            return; // rejected by the parser: no dispatch, no final task

        if (ctx.CriticalText.isEmpty())
            dispatchByCareType(ctx);

        if (!ctx.CriticalText.isEmpty()) {
            if (hasError(ctx.ResultText))
                ctx.ResultText += CrLf + ctx.CriticalText;
            else
                ctx.ResultText = ctx.CriticalText;
        }
        // Vouchers are printed here for successful messages once report
        // printing is part of the interface.
        if (!ctx.ResultText.isEmpty())
            ctx.ResultText += CrLf;

        const QString finalText = FinalTask(ctx, errorPosition(ctx.ResultText));
        if (!finalText.isEmpty())
            ctx.ResultText += finalText + CrLf;

        applyMentalHealthToAcute(ctx);

        if (std::optional<Recordset> invalid = GetInvalidData(ctx)) {
            for (; !invalid->eof(); invalid->MoveNext())
                ctx.ResultText += invalid->field(QStringLiteral("ErrorMessage")).toString() + CrLf;
            invalid->Close();
        }
    });
}

ImportOutcome DoImport(MessageContext& ctx, CMSH& mainMsh, const QString& message)
{
    ConnectionPool none; // every connection closes with the message
    return DoImport(ctx, mainMsh, message, none);
}

ImportOutcome DoImport(MessageContext& ctx, CMSH& mainMsh, const QString& message,
                       ConnectionPool& pool)
{
    const Settings& settings = ctx.session.settings;
    QString connectFailure;
    try {
        connectFailure = QStringLiteral("Fail to connect database: ") + settings.Database1;
        ctx.currentDatabase = settings.Database1;
        std::unique_ptr<Connection> shared = pool.open(ctx, settings.Database1);
        if (!shared)
            throw OvError(ErrorNumbers::ConnectFailed, connectFailure, QStringLiteral("Do import"));
        connectFailure.clear();
        ctx.connection = shared.get();

        QString database = settings.Database1;
        if (!settings.Database2.isEmpty() && settings.Test == QLatin1String("N") &&
            routeMessage(*shared, message) == QLatin1String("N")) {
            connectFailure = QStringLiteral("Fail to connect database: ") + settings.Database2;
            ctx.currentDatabase = settings.Database2;
            std::unique_ptr<Connection> second = pool.open(ctx, settings.Database2);
            if (!second)
                throw OvError(ErrorNumbers::ConnectFailed, connectFailure,
                              QStringLiteral("Do import"));
            connectFailure.clear();
            pool.release(ctx, settings.Database1, std::move(shared), true);
            shared = std::move(second);
            ctx.connection = shared.get();
            database = settings.Database2;
        }

        DoInsertData(ctx, mainMsh, message, QStringLiteral("Y"));
        reportFirstPass(ctx, database);
        releasePass(ctx);
        pool.release(ctx, database, std::move(shared), ctx.CriticalText.isEmpty());

        if (!settings.Database2.isEmpty() && settings.Test == QLatin1String("Y")) {
            ctx.currentDatabase = settings.Database2;
            std::unique_ptr<Connection> test = pool.open(ctx, settings.Database2);
            Connection unopened;
            ctx.connection = test ? test.get() : &unopened;
            ClearVariables(ctx);
            if (test) {
                DoInsertData(ctx, mainMsh, message, QStringLiteral("N"));
            } else {
                // A test database that cannot be opened must not pass for
                // a processed message, nor stop production.
                ctx.ResultText =
                    QStringLiteral("Error: Fail to connect database: ") + settings.Database2 + CrLf;
            }
            reportTestPass(ctx, settings.Database2);
            releasePass(ctx);
            pool.release(ctx, settings.Database2, std::move(test), ctx.CriticalText.isEmpty());
        }
    } catch (const std::exception& e) {
        releasePass(ctx);
        const OvError err = dynamic_cast<const OvError*>(&e)
                                ? *dynamic_cast<const OvError*>(&e)
                                : OvError(ErrorNumbers::Generic, QString::fromUtf8(e.what()));
        ReportCriticalError(ctx, QStringLiteral("DoImport(") + connectFailure + u')', err);
        if (!connectFailure.isEmpty()) {
            fatalStop(ctx, connectFailure);
            return ImportOutcome::Terminate;
        }
    }
    return ImportOutcome::Acknowledge;
}

bool TestConnections(MessageContext& ctx)
{
    const Settings& s = ctx.session.settings;
    bool ok = true;
    {
        Connection c;
        ok = openDatabase(ctx, s.Database1, c);
    }
    if (ok && !s.Database2.isEmpty()) {
        Connection c;
        ok = openDatabase(ctx, s.Database2, c);
    }
    WriteToLog(ctx,
               CrLf +
                   (ok ? QStringLiteral("HL7 succeeded to connect Server:")
                       : QStringLiteral("HL7 failed to connect Server:")) +
                   s.SQLServer + QStringLiteral(", Database: ") + s.Database1 +
                   QStringLiteral("   ") + s.Database2 + QStringLiteral(" at ") + now(ctx) + CrLf,
               0, QString());
    return ok;
}

} // namespace ovhl7
