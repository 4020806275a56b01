#include "host/Listener.h"

#include "common/CriticalError.h"
#include "common/LogFiles.h"
#include "common/MessageContext.h"
#include "db/OvError.h"
#include "host/MessageReply.h"
#include "host/WinsockErrors.h"

#include <QStringDecoder>
#include <QTcpSocket>
#include <QThread>

namespace ovhl7 {

namespace {

const QString CrLf = QStringLiteral("\r\n");
constexpr int SendTimeoutMs = 60000;
constexpr int QuietIntervalMs = 250;
constexpr int ClosePollMs = 1000;
constexpr int ClosePollLimit = 120;
// How much of a dropped over-long message the error file repeats.
constexpr qsizetype DroppedExcerpt = 200;

quint16 portNumber(const QString& text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok)
        throw OvError(13, QStringLiteral("Type mismatch"));
    if (n < 0 || n > 65535)
        throw Errors::overflow();
    return quint16(n);
}

// Raw data as shown on the screen: UTF-8 when it is valid UTF-8 (plain ASCII
// included), otherwise one character per byte.
QString displayText(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

} // namespace

Listener::Listener(MessageContext& ctx, HostFlags& flags, QObject* parent)
    : QObject(parent), ctx_(ctx), flags_(flags)
{
    connect(&server_, &QTcpServer::newConnection, this, &Listener::onConnectionRequest);
    quietTimer_.setSingleShot(true);
    quietTimer_.setInterval(QuietIntervalMs);
    connect(&quietTimer_, &QTimer::timeout, this, &Listener::onQuiet);
    sendTimer_.setSingleShot(true);
    sendTimer_.setInterval(SendTimeoutMs);
    connect(&sendTimer_, &QTimer::timeout, this, &Listener::onSendComplete);
}

Listener::~Listener()
{
    // The sockets belong to the server, which outlives the members used by
    // their signals: none may reach this object while it is destroyed.
    for (QObject* child : server_.children())
        disconnect(child, nullptr, this, nullptr);
}

QString Listener::now() const
{
    return logStamp(ctx_.session.clock().now());
}

void Listener::log(const QString& text, qint16 errorFlag)
{
    WriteToLog(ctx_, text, errorFlag, QString());
}

Listener::State Listener::state() const
{
    if (socket_) {
        switch (socket_->state()) {
        case QAbstractSocket::UnconnectedState:
            break;
        case QAbstractSocket::ClosingState:
            return Closing;
        default:
            return Connected;
        }
    }
    return server_.isListening() ? Listening : Closed;
}

void Listener::listen()
{
    server_.close();
    const quint16 port = portNumber(ctx_.session.settings.Port);
    if (!server_.listen(QHostAddress::Any, port))
        throw OvError(winsockErrorNumber(server_.serverError()), server_.errorString());
}

void Listener::ActivateWinSock()
{
    Session& s = ctx_.session;
    const Settings& cfg = s.settings;
    try {
        if (testConnections_ && !testConnections_(ctx_)) {
            s.setCaption(QStringLiteral("Orvane2HL7:   Failed to connect database."));
            log(QStringLiteral("Closing from ActivateWinSock ") + now() + CrLf);
            closeSocket();
            s.setStatus(1, QStringLiteral("Stopped."));
            return;
        }
        listen();
        s.setStatus(1, QStringLiteral("Listening..."));
        QString caption = QStringLiteral("Orvane2HL7:   Port: ") + cfg.Port +
                          QStringLiteral("   SQLServer: ") + cfg.SQLServer +
                          QStringLiteral("   DataBase: ") + cfg.Database1;
        if (!cfg.Database2.isEmpty()) {
            caption += (cfg.Test == QLatin1String("Y") ? QStringLiteral("   Test Database: ")
                                                       : QStringLiteral(", ")) +
                       cfg.Database2;
        }
        s.setCaption(caption);
    } catch (const OvError& e) {
        if (e.number() == ErrorNumbers::PortInUse) {
            s.showMessage(QStringLiteral("Port ") + cfg.Port +
                          QStringLiteral(" is in use. Please enter an unique port number."));
            return;
        }
        ReportCriticalError(ctx_, QStringLiteral("ActivateWinSock"), e);
    } catch (const std::exception& e) {
        ReportCriticalError(ctx_, QStringLiteral("ActivateWinSock"), Errors::from(e));
    }
}

void Listener::closeSocket()
{
    quietTimer_.stop();
    if (QTcpSocket* s = socket_) {
        disconnect(s, nullptr, this, nullptr);
        // Graceful: an acknowledgement still queued is sent before the close.
        s->disconnectFromHost();
        if (s->state() == QAbstractSocket::UnconnectedState) {
            s->deleteLater();
            socket_ = nullptr;
        } else {
            // Kept while it closes, so that CloseWinSock can wait for it.
            connect(s, &QAbstractSocket::disconnected, s, &QObject::deleteLater);
        }
    }
    server_.close(); // also turns away any further sender already waiting
    assembler_.clear();
}

void Listener::CloseWinSock()
{
    flags_.ListenAllowed = false;
    int polls = 0;
    while (state() != Closed) {
        if (socket_ && socket_->state() != QAbstractSocket::UnconnectedState)
            socket_->waitForDisconnected(ClosePollMs);
        else
            QThread::msleep(ClosePollMs);
        if (++polls >= ClosePollLimit) {
            log(CrLf +
                QStringLiteral("WinSock has problems and can't be closed. Program terminated."));
            flags_.ExitPending = false;
            flags_.ImportBusy = false;
            emit terminateRequested();
            return;
        }
    }
    socket_ = nullptr;
    flags_.ListenAllowed = true;
}

void Listener::shutdown()
{
    quietTimer_.stop();
    sendTimer_.stop();
    if (QTcpSocket* s = socket_) {
        disconnect(s, nullptr, this, nullptr);
        s->disconnectFromHost();
        if (s->state() != QAbstractSocket::UnconnectedState)
            s->waitForDisconnected(2000);
    }
    server_.close();
}

void Listener::resumePending()
{
    if (flags_.ImportBusy || !flags_.ListenAllowed)
        return;
    if (server_.hasPendingConnections())
        QTimer::singleShot(0, this, &Listener::onConnectionRequest);
    if (socket_ && socket_->bytesAvailable() > 0)
        QTimer::singleShot(0, this, &Listener::onDataArrival);
}

void Listener::onConnectionRequest()
{
    // Ignored now, the request waits in the queue until resumePending.
    if (flags_.ImportBusy || !flags_.ListenAllowed || !server_.hasPendingConnections())
        return;
    if (flags_.ExitPending) {
        emit unloadRequested();
        return;
    }
    Session& s = ctx_.session;
    s.setStatus(1, QStringLiteral("Connecting..."));
    // Taken before the listening socket closes, which would drop it.
    QTcpSocket* incoming = server_.nextPendingConnection();
    if (state() != Closed) {
        log(QStringLiteral("Closing from WinsockHL7_ConnectionRequest ") + now() + CrLf);
        // No longer listening: the next sender is turned away until this one
        // has gone.
        closeSocket();
        CloseWinSock();
    }
    adopt(incoming);
    s.setStatus(1, QStringLiteral("Connected..."));
    log(CrLf + QStringLiteral("Connected on ") + now() + CrLf);
}

void Listener::adopt(QTcpSocket* socket)
{
    socket_ = socket;
    assembler_ = MessageAssembler(ctx_.session.settings.Quote == QLatin1String("Y"));
    // One acknowledgement answers one message: no waiting to fill a packet.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(socket, &QTcpSocket::readyRead, this, &Listener::onDataArrival);
    connect(socket, &QTcpSocket::disconnected, this, &Listener::onClose);
    connect(socket, &QTcpSocket::errorOccurred, this, &Listener::onSocketError);
    connect(socket, &QTcpSocket::bytesWritten, this, [this] {
        if (socket_ && socket_->bytesToWrite() == 0)
            onSendComplete();
    });
}

void Listener::onDataArrival()
{
    if (flags_.ImportBusy || !flags_.ListenAllowed || !socket_ || socket_->bytesAvailable() == 0)
        return;
    Session& s = ctx_.session;
    quietTimer_.stop();
    flags_.ImportBusy = true;
    emit configurationEnabled(false);
    ctx_.ArrivalTime = now();
    s.setStatus(1, QStringLiteral("Data Arrival..."));
    const QByteArray chunk = socket_->readAll();
    s.appendLog(CrLf + ctx_.ArrivalTime + QStringLiteral("  TCP Connection: Data Arrival") + CrLf,
                LogColour::Blue);
    s.appendLog(CrLf + displayText(chunk) + CrLf, LogColour::Black);
    assembler_.append(chunk);
    drain(false);
}

void Listener::onQuiet()
{
    if (!socket_)
        return;
    if (flags_.ImportBusy || !flags_.ListenAllowed) {
        quietTimer_.start();
        return;
    }
    flags_.ImportBusy = true;
    emit configurationEnabled(false);
    drain(true);
}

void Listener::drain(bool quietElapsed)
{
    bool lastFailed = false;
    for (;;) {
        const FrameResult step = assembler_.next(quietElapsed);
        if (step.kind == FrameResult::Kind::Incomplete)
            break;
        if (step.kind == FrameResult::Kind::Dropped) {
            reportDropped(step);
            continue;
        }
        lastFailed = false;
        try {
            if (!processMessage(step))
                return;
        } catch (const std::exception& e) {
            // The message is not acknowledged; the ones after it still are.
            ReportCriticalError(ctx_, QStringLiteral("WinsockHL7_DataArrival"), Errors::from(e));
            onSendComplete();
            if (flags_.ExitPending) {
                flags_.ImportBusy = false;
                emit unloadRequested();
                return;
            }
            lastFailed = true;
        }
    }
    if (assembler_.hasPartial())
        reportIncomplete();
    if (!assembler_.framed() && !assembler_.pending().isEmpty())
        quietTimer_.start();
    flags_.ImportBusy = false;
    // After a failed message the configuration command stays disabled until
    // a message completes.
    if (!lastFailed)
        emit configurationEnabled(true);
    if (flags_.ExitPending) {
        emit unloadRequested();
        return;
    }
    resumePending();
}

bool Listener::processMessage(const FrameResult& step)
{
    const MessageReply reply =
        replyTo(ctx_, step, import_, ctx_.session.settings.Quote == QLatin1String("Y"));
    if (reply.outcome == ImportOutcome::Terminate) {
        // Not acknowledged: the sender keeps the message and sends it again
        // to the next run.
        closeSocket();
        flags_.ImportBusy = false;
        flags_.ListenAllowed = false;
        emit terminateRequested();
        return false;
    }
    if (socket_) { // unless the sender went away meanwhile
        sendTimer_.start();
        socket_->write(reply.acknowledgement);
        // Handed to the system now rather than on the next turn of the event
        // loop: the sender is waiting for it.
        socket_->flush();
    }
    if (flags_.ExitPending) {
        flags_.ImportBusy = false;
        emit configurationEnabled(true);
        emit unloadRequested();
        return false;
    }
    return true;
}

void Listener::onSendComplete()
{
    sendTimer_.stop();
    ctx_.session.setStatus(1, QStringLiteral("Waiting for data..."));
}

void Listener::reportDropped(const FrameResult& step)
{
    Session& s = ctx_.session;
    QString line;
    switch (step.reason) {
    case FrameResult::Reason::Noise:
        if (isBlank(step.taken))
            return; // line ends between messages
        line = QStringLiteral("Data outside a message dropped on %1 (%2 bytes)")
                   .arg(now())
                   .arg(step.taken.size());
        break;
    case FrameResult::Reason::Abandoned:
        line = QStringLiteral("Incomplete message dropped on %1: a new message began before "
                              "its end")
                   .arg(now());
        break;
    case FrameResult::Reason::TooLong:
        line = QStringLiteral("Message longer than %1 bytes dropped on %2")
                   .arg(MaxMessageBytes)
                   .arg(now());
        s.appendLog(CrLf + line + CrLf, LogColour::Red);
        s.receiveBuffer =
            QString::fromLatin1(step.taken.first(qMin(DroppedExcerpt, step.taken.size()))) +
            QStringLiteral("...");
        log(line, 1);
        return;
    default:
        return; // the rest of an over-long message, reported when it began
    }
    s.appendLog(CrLf + line + CrLf, LogColour::Magenta);
    log(line);
}

void Listener::reportIncomplete()
{
    const QString text = QStringLiteral("Incomplete message...Waiting for more data.");
    ctx_.session.setStatus(1, text);
    ctx_.session.appendLog(CrLf + text, LogColour::Magenta);
    log(CrLf + text + CrLf);
}

void Listener::onClose()
{
    if (!socket_)
        return;
    Session& s = ctx_.session;
    log(QStringLiteral("Closing from WinsockHL7_Close...Retry ") + now() + CrLf);
    if (assembler_.hasPartial()) {
        const QString dropped =
            QStringLiteral("Incomplete message dropped on %1: the connection was closed before "
                           "its end")
                .arg(now());
        s.appendLog(CrLf + dropped + CrLf, LogColour::Magenta);
        log(dropped);
    }
    closeSocket();
    CloseWinSock();
    if (!flags_.ListenAllowed)
        return; // the socket would not close: the program is ending
    try {
        listen();
    } catch (const OvError& e) {
        ReportCriticalError(ctx_, QStringLiteral("WinsockHL7_Close"), e);
    }
    const QString line = QStringLiteral("Listening...connection was dropped on ") + now() + CrLf;
    s.appendLog(CrLf + line + CrLf, LogColour::Red);
    log(line);
    s.setStatus(1, line);
    resumePending();
}

void Listener::onError(long number, const QString& description)
{
    log(QStringLiteral("Error encountered at ") + now() + CrLf + QString::number(number) +
        QStringLiteral(" ") + description + CrLf);
    log(QStringLiteral("Closing from WinsockHL7_Error ") + now() + CrLf);
    onClose();
}

void Listener::onSocketError(QAbstractSocket::SocketError error)
{
    // The peer's ordinary close arrives as its own event.
    if (error == QAbstractSocket::RemoteHostClosedError || !socket_)
        return;
    onError(winsockErrorNumber(error), socket_->errorString());
}

} // namespace ovhl7
