#include "host/ImportDriver.h"

#include "common/CTable.h"
#include "common/ClearVariables.h"
#include "common/DatabaseLog.h"
#include "common/DatabaseSetup.h"
#include "common/LogFiles.h"
#include "common/MessageContext.h"
#include "common/MessageKeyProcedures.h"
#include "common/ReceivedMessages.h"
#include "common/Trap.h"
#include "db/Command.h"
#include "db/Connection.h"
#include "db/ConnectionPool.h"
#include "db/Transaction.h"
#include "host/Dispatch.h"
#include "host/MentalHealthToAcute.h"
#include "parse/MessageHeader.h"
#include "parse/Process.h"
#include "report/PrintHL7Report.h"

#include <optional>

namespace ovhl7 {

namespace {

const QString CrLf = QStringLiteral("\r\n");

QString now(const MessageContext& ctx)
{
    return logStamp(ctx.session.clock().now());
}

// Opens database with the program's login, through the pool; null when it
// cannot be opened, with the reason in whyNot.
std::unique_ptr<Connection> openDatabase(MessageContext& ctx, ConnectionPool& pool,
                                         const QString& database, QString& whyNot)
{
    try {
        vdb settings = databaseVdb(ctx.session, database);
        std::unique_ptr<Connection> connection = pool.open(settings);
        if (!connection)
            whyNot = settings.lastError();
        return connection;
    } catch (const OvError& e) {
        whyNot = e.description(); // an unknown provider
        return nullptr;
    }
}

void releaseDatabase(MessageContext& ctx, ConnectionPool& pool, const QString& database,
                     std::unique_ptr<Connection> connection, bool reusable)
{
    try {
        pool.release(databaseVdb(ctx.session, database), std::move(connection), reusable);
    } catch (const OvError&) {
        // settings that name no backend: the connection just closes
    }
}

// The failure to open database, or the loss of its server connection during
// the message (the same failure), with the driver's reason when it gave one.
OvError connectFailed(const QString& database, const QString& whyNot)
{
    QString text = QStringLiteral("Fail to connect database: ") + database;
    if (!whyNot.isEmpty())
        text += QStringLiteral(" (") + whyNot + u')';
    return OvError(ErrorNumbers::ConnectFailed, text, QStringLiteral("Do import"));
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
    } else if (isErrorResult(ctx.ResultText)) {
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
    if (isErrorResult(ctx.ResultText)) {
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
void fatalStop(MessageContext& ctx, const QString& connectFailure, const QString& whyNot)
{
    QString text = connectFailure + CrLf + QStringLiteral("Not Processed.") + CrLf +
                   QStringLiteral("HL7 will terminate.");
    if (!whyNot.isEmpty())
        text += CrLf + QStringLiteral("Reason: ") + whyNot;
    ctx.session.appendLog(text, LogColour::Magenta);
    WriteToLog(ctx, text + CrLf, 0, QString());
    WriteToLog(ctx, QStringLiteral("Closing from DoImport...ErrHandler ") + now(ctx) + CrLf, 0,
               QString());
}

// The message's work was rolled back after a critical error: the message and
// its report are recorded again, on their own, so that the log keeps them.
void recordAfterRollback(MessageContext& ctx)
{
    const bool wasLogged = !ctx.LogID.isEmpty();
    ctx.LogID.clear();
    if (!wasLogged)
        return;
    LogMessage(ctx);
    if (!ctx.CriticalNotes.isEmpty())
        LogProcessed(ctx, ctx.CriticalNotes, QStringLiteral("Critical Error"));
}

// When the message was received before within the window; empty when not,
// or when the record cannot be read (the message is then applied, and
// `readable` is false: a database without the record cannot take the
// message's entry either). A lost server connection is not a record that
// cannot be read: it stops the message.
QString firstReceivedOrNone(MessageContext& ctx, Connection& connection,
                            const ReceivedMessage& received, int days, bool& readable)
{
    readable = true;
    try {
        return firstReceived(connection, received, ctx.session.clock().now(), days);
    } catch (const OvError& e) {
        if (e.connectionLost())
            throw;
        readable = false;
        WriteToLog(ctx, QStringLiteral("Duplicate check not possible: ") + e.description() + CrLf,
                   0, QString());
        return {};
    }
}

// The driver closes a connection whose server went away; a step that keeps
// its own failures to itself may have been the one to find out. A
// connection that was open when the message began and is closed now was
// lost.
void noteLostConnection(MessageContext& ctx, const Connection& connection)
{
    if (ctx.DatabaseLost.isEmpty() && !connection.isOpen())
        ctx.DatabaseLost = Errors::connectionClosed().description();
}

void reportDuplicate(MessageContext& ctx, const MessageHeader& header, const QString& first)
{
    const QString line = QStringLiteral("Duplicate: ") + header.msh.MessageControlID +
                         QStringLiteral(" was received at ") + first +
                         QStringLiteral(", not applied again.");
    ctx.session.appendLog(CrLf + line + CrLf, LogColour::Magenta);
    WriteToLog(ctx, line, 0, QString());
}

} // namespace

void DoInsertData(MessageContext& ctx, const MessageHeader& header, const QString& message,
                  const QString& logFlag)
{
    trapped(ctx, QStringLiteral("DoInsertData"), [&] {
        Process(ctx, header, message, logFlag);

        ctx.table = std::make_unique<CTable>();
        ctx.table->DB_Connect(*ctx.connection);
        ctx.table->LoadData(ctx);

        if (!ctx.ResultText.isEmpty())
            return; // rejected by the parser: no dispatch, no final task

        if (ctx.CriticalText.isEmpty())
            dispatchByCareType(ctx);

        if (!ctx.CriticalText.isEmpty()) {
            if (isErrorResult(ctx.ResultText))
                ctx.ResultText += CrLf + ctx.CriticalText;
            else
                ctx.ResultText = ctx.CriticalText;
        }
        if (!isErrorResult(ctx.ResultText)) {
            const QString warning = PrintHL7Report(ctx, message);
            if (!warning.isEmpty())
                ctx.ResultText =
                    ctx.ResultText.isEmpty() ? warning : ctx.ResultText + CrLf + warning;
        }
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

ImportOutcome DoImport(MessageContext& ctx, const MessageHeader& header, const QString& message)
{
    ConnectionPool none; // every connection closes with the message
    return DoImport(ctx, header, message, none);
}

ImportOutcome DoImport(MessageContext& ctx, const MessageHeader& header, const QString& message,
                       ConnectionPool& pool)
{
    const Settings& settings = ctx.session.settings;
    QString connectFailure; // the database being opened, while it is
    QString whyNot;
    bool recorded = false; // the message's pass on its database is committed
    try {
        connectFailure = QStringLiteral("Fail to connect database: ") + settings.Database1;
        ctx.currentDatabase = settings.Database1;
        std::unique_ptr<Connection> shared = openDatabase(ctx, pool, settings.Database1, whyNot);
        if (!shared)
            throw connectFailed(settings.Database1, whyNot);
        connectFailure.clear();
        ctx.connection = shared.get();

        QString database = settings.Database1;
        if (!settings.Database2.isEmpty() && settings.Test == QLatin1String("N") &&
            routeMessage(*shared, message) == QLatin1String("N")) {
            connectFailure = QStringLiteral("Fail to connect database: ") + settings.Database2;
            ctx.currentDatabase = settings.Database2;
            std::unique_ptr<Connection> second =
                openDatabase(ctx, pool, settings.Database2, whyNot);
            if (!second)
                throw connectFailed(settings.Database2, whyNot);
            connectFailure.clear();
            releaseDatabase(ctx, pool, settings.Database1, std::move(shared), true);
            shared = std::move(second);
            ctx.connection = shared.get();
            database = settings.Database2;
        }

        // On the embedded backends the message's database work is one
        // transaction, committed before the acknowledgement: a crash leaves
        // the message wholly recorded or not at all. SQL Server procedures
        // keep their own transactions.
        std::optional<Transaction> work;
        if (shared->backend() != Backend::SqlServer)
            work.emplace(*shared);
        // A message applied before and sent again (its acknowledgement was
        // lost) is answered without being applied twice.
        const int duplicateDays = work ? settings.DuplicateDays.toInt() : 0;
        std::optional<ReceivedMessage> received;
        bool recordReadable = false;
        if (duplicateDays > 0) {
            received.emplace(header.msh.SendingApplication + u'|' + header.msh.SendingFacility,
                             header.msh.MessageControlID, message);
            const QString first =
                firstReceivedOrNone(ctx, *shared, *received, duplicateDays, recordReadable);
            if (!first.isEmpty()) {
                reportDuplicate(ctx, header, first);
                work->commit();
                work.reset();
                releasePass(ctx);
                releaseDatabase(ctx, pool, database, std::move(shared), true);
                return ImportOutcome::Acknowledge;
            }
        }
        DoInsertData(ctx, header, message, QStringLiteral("Y"));
        noteLostConnection(ctx, *shared);
        if (!ctx.DatabaseLost.isEmpty())
            throw connectFailed(database, ctx.DatabaseLost);
        if (work && !ctx.CriticalText.isEmpty()) {
            ctx.table.reset(); // its reads end before the rollback
            work->rollback();
            work.emplace(*shared);
            recordAfterRollback(ctx);
        }
        reportFirstPass(ctx, database);
        noteLostConnection(ctx, *shared);
        if (!ctx.DatabaseLost.isEmpty())
            throw connectFailed(database, ctx.DatabaseLost);
        if (work) {
            try {
                if (recordReadable && ctx.CriticalText.isEmpty())
                    recordReceived(*shared, *received, ctx.session.clock().now());
                work->commit();
            } catch (const OvError& e) {
                // Not recorded: nothing may be acknowledged.
                ctx.DatabaseLost = e.description();
                throw connectFailed(database, ctx.DatabaseLost);
            }
        }
        work.reset();
        recorded = true;
        releasePass(ctx);
        releaseDatabase(ctx, pool, database, std::move(shared), ctx.CriticalText.isEmpty());

        if (!settings.Database2.isEmpty() && settings.Test == QLatin1String("Y")) {
            ctx.currentDatabase = settings.Database2;
            std::unique_ptr<Connection> test = openDatabase(ctx, pool, settings.Database2, whyNot);
            Connection unopened;
            ctx.connection = test ? test.get() : &unopened;
            ClearVariables(ctx);
            if (test) {
                DoInsertData(ctx, header, message, QStringLiteral("N"));
            } else {
                // A test database that cannot be opened must not pass for
                // a processed message, nor stop production.
                ctx.ResultText =
                    QStringLiteral("Error: Fail to connect database: ") + settings.Database2 + CrLf;
                WriteToLog(ctx, connectFailed(settings.Database2, whyNot).description(), 0,
                           QString());
            }
            reportTestPass(ctx, settings.Database2);
            releasePass(ctx);
            releaseDatabase(ctx, pool, settings.Database2, std::move(test),
                            ctx.CriticalText.isEmpty());
        }
    } catch (const std::exception& e) {
        releasePass(ctx);
        const OvError err = Errors::from(e);
        // A connection lost before the message was recorded (whatever step
        // raised it: a rollback, a new transaction) counts as one that
        // failed to open: the failure text names the database of the
        // message.
        if (!recorded && err.connectionLost() && ctx.DatabaseLost.isEmpty())
            ctx.DatabaseLost = err.description();
        const bool lost = !recorded && !ctx.DatabaseLost.isEmpty();
        if (lost && connectFailure.isEmpty()) {
            connectFailure = QStringLiteral("Fail to connect database: ") + ctx.currentDatabase;
            whyNot = ctx.DatabaseLost;
        }
        ReportCriticalError(ctx, QStringLiteral("DoImport(") + connectFailure + u')', err);
        // Only a database that could not be opened (or was lost) stops the
        // program.
        if (err.number() == ErrorNumbers::ConnectFailed || lost) {
            fatalStop(ctx, connectFailure, whyNot);
            return ImportOutcome::Terminate;
        }
    }
    return ImportOutcome::Acknowledge;
}

bool TestConnections(MessageContext& ctx)
{
    const Settings& s = ctx.session.settings;
    ConnectionPool none; // the test closes what it opens
    QString whyNot;
    bool ok = openDatabase(ctx, none, s.Database1, whyNot) != nullptr;
    if (ok && !s.Database2.isEmpty())
        ok = openDatabase(ctx, none, s.Database2, whyNot) != nullptr;
    WriteToLog(ctx,
               CrLf +
                   (ok ? QStringLiteral("HL7 succeeded to connect Server:")
                       : QStringLiteral("HL7 failed to connect Server:")) +
                   s.SQLServer + QStringLiteral(", Database: ") + s.Database1 +
                   QStringLiteral("   ") + s.Database2 + QStringLiteral(" at ") + now(ctx) + CrLf,
               0, QString());
    if (!ok && !whyNot.isEmpty())
        WriteToLog(ctx, QStringLiteral("Reason: ") + whyNot + CrLf, 0, QString());
    return ok;
}

} // namespace ovhl7
