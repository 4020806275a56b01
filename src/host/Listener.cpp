#include "host/Listener.h"

#include "common/CriticalError.h"
#include "common/LogFiles.h"
#include "common/MessageContext.h"
#include "db/OvError.h"
#include "host/MessageReply.h"
#include "host/Metrics.h"
#include "host/WinsockErrors.h"

#include <QElapsedTimer>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QThread>

namespace ovhl7 {

namespace {

const QString CrLf = QStringLiteral("\r\n");
constexpr int DefaultSendTimeoutS = 60;
constexpr int DefaultQuietIntervalMs = 100;
constexpr int DefaultIncompleteTimeoutS = 60;
constexpr int ClosePollMs = 1000;
constexpr int ClosePollLimit = 120;
// How much of a dropped over-long message the error file repeats.
constexpr qsizetype DroppedExcerpt = 200;
// Bytes held in memory for a connection before the system's buffers (and so
// the sender) are made to wait: the one being served and the next one.
constexpr qsizetype ReadBufferBytes = 1024 * 1024;
constexpr qsizetype WaitingReadBufferBytes = 64 * 1024;
// How much of one message the screen (and standard output) shows.
constexpr qsizetype ShownBytes = 64 * 1024;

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

// A positive whole number from the INI file, or the default.
int positive(const QString& text, int defaultValue)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok && n > 0 ? n : defaultValue;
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

// A sender's address, IPv4 ones without their IPv6 dress.
QString peerText(const QHostAddress& peer)
{
    bool v4 = false;
    const quint32 a = peer.toIPv4Address(&v4);
    return v4 ? QHostAddress(a).toString() : peer.toString();
}

} // namespace

Listener::Listener(MessageContext& ctx, HostFlags& flags, QObject* parent)
    : QObject(parent), ctx_(ctx), flags_(flags)
{
    connect(&server_, &QTcpServer::newConnection, this, &Listener::onConnectionRequest);
    // One sender accepted beyond the one served; the others wait in the
    // system's queue of the port, where they are neither read nor reset.
    server_.setMaxPendingConnections(1);
    quietTimer_.setSingleShot(true);
    quietTimer_.setInterval(DefaultQuietIntervalMs);
    connect(&quietTimer_, &QTimer::timeout, this, &Listener::onQuiet);
    sendTimer_.setSingleShot(true);
    sendTimer_.setInterval(DefaultSendTimeoutS * 1000);
    connect(&sendTimer_, &QTimer::timeout, this, &Listener::onSendTimeout);
    incompleteTimer_.setSingleShot(true);
    incompleteTimer_.setInterval(DefaultIncompleteTimeoutS * 1000);
    connect(&incompleteTimer_, &QTimer::timeout, this, &Listener::onIncompleteTimeout);
    idleTimer_.setSingleShot(true);
    connect(&idleTimer_, &QTimer::timeout, this, &Listener::onIdleTimeout);
    connect(&server_, &AdmissionServer::refused, this, &Listener::onRefused);
    connect(&server_, &AdmissionServer::handshakeFailed, this, &Listener::onHandshakeFailed);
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

void Listener::setStatus(const QString& text)
{
    status_ = text;
    ctx_.session.setStatus(1, waiting_ ? text + QStringLiteral("   (senders are waiting)") : text);
}

void Listener::applyLimits()
{
    const Settings& cfg = ctx_.session.settings;
    setQuietInterval(positive(cfg.QuietInterval, DefaultQuietIntervalMs));
    setIncompleteTimeout(positive(cfg.IncompleteTimeout, DefaultIncompleteTimeoutS) * 1000);
    setSendTimeout(positive(cfg.SendTimeout, DefaultSendTimeoutS) * 1000);
}

void Listener::listen()
{
    server_.close();
    const quint16 port = portNumber(ctx_.session.settings.Port);
    server_.setSenders(transport_.senders);
    server_.setTls(transport_.tls, transport_.handshakeTimeoutMs);
    idleTimer_.setInterval(transport_.idleTimeoutMs);
    if (!server_.listen(transport_.listenAddress, port))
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
            setStatus(QStringLiteral("Stopped."));
            return;
        }
        applyLimits();
        listen();
        setStatus(QStringLiteral("Listening..."));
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

void Listener::closeConnection(bool graceful)
{
    quietTimer_.stop();
    sendTimer_.stop();
    incompleteTimer_.stop();
    idleTimer_.stop();
    blockedOnAcks_ = false;
    resumeDrain_ = false;
    waitingReported_ = false;
    shown_ = 0;
    if (QTcpSocket* s = socket_) {
        disconnect(s, nullptr, this, nullptr);
        if (graceful) {
            // An acknowledgement still queued is sent before the close.
            s->disconnectFromHost();
        } else {
            s->abort();
        }
        if (s->state() == QAbstractSocket::UnconnectedState) {
            s->deleteLater();
            socket_ = nullptr;
        } else {
            // Kept while it closes, so that CloseWinSock can wait for it.
            connect(s, &QAbstractSocket::disconnected, s, &QObject::deleteLater);
        }
    }
    assembler_.clear();
}

void Listener::closeSocket()
{
    closeConnection(true);
    if (QTcpSocket* w = waiting_) {
        w->abort();
        w->deleteLater();
        waiting_ = nullptr;
    }
    server_.close(); // also turns away any further sender already waiting
}

void Listener::CloseWinSock()
{
    flags_.ListenAllowed = false;
    int polls = 0;
    // Only the connection is waited for when the port stays open.
    auto open = [this] {
        return server_.isListening()
                   ? socket_ && socket_->state() != QAbstractSocket::UnconnectedState
                   : state() != Closed;
    };
    while (open()) {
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
    incompleteTimer_.stop();
    idleTimer_.stop();
    if (QTcpSocket* s = socket_) {
        disconnect(s, nullptr, this, nullptr);
        s->disconnectFromHost();
        if (s->state() != QAbstractSocket::UnconnectedState)
            s->waitForDisconnected(2000);
    }
    if (QTcpSocket* w = waiting_)
        w->abort();
    server_.close();
}

void Listener::resumePending()
{
    if (flags_.ImportBusy || !flags_.ListenAllowed)
        return;
    if (server_.hasPendingConnections())
        QTimer::singleShot(0, this, &Listener::onConnectionRequest);
    if (resumeDrain_)
        QTimer::singleShot(0, this, &Listener::drainAgain);
    else if (socket_ && socket_->bytesAvailable() > 0)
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
    if (socket_) {
        // One sender at a time: the next one waits its turn, connected.
        if (!waiting_) {
            park(server_.nextPendingConnection());
        } else {
            // One more may have been accepted before accepting stopped: it
            // waits in the server's queue, and holds back what it sends too.
            for (QTcpSocket* queued : server_.findChildren<QTcpSocket*>()) {
                if (queued != socket_ && queued != waiting_ && queued->readBufferSize() == 0)
                    queued->setReadBufferSize(WaitingReadBufferBytes);
            }
        }
        return;
    }
    setStatus(QStringLiteral("Connecting..."));
    adopt(server_.nextPendingConnection());
    setStatus(QStringLiteral("Connected..."));
    log(CrLf + QStringLiteral("Connected on ") + now() + CrLf);
    if (socket_ && socket_->bytesAvailable() > 0)
        QTimer::singleShot(0, this, &Listener::onDataArrival);
    if (socket_ && socket_->state() == QAbstractSocket::UnconnectedState)
        QTimer::singleShot(0, this, &Listener::onClose);
}

void Listener::park(QTcpSocket* socket)
{
    waiting_ = socket;
    // What it sends meanwhile stays mostly in the system's buffers.
    socket->setReadBufferSize(WaitingReadBufferBytes);
    // No further sender is taken from the system's queue until this one is
    // served; the port stays open, so they are not turned away.
    server_.pauseAccepting();
    setStatus(status_);
}

void Listener::adopt(QTcpSocket* socket)
{
    socket_ = socket;
    assembler_ = MessageAssembler(ctx_.session.settings.Quote == QLatin1String("Y"));
    socket->setReadBufferSize(ReadBufferBytes);
    // One acknowledgement answers one message: no waiting to fill a packet.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(socket, &QTcpSocket::readyRead, this, &Listener::onDataArrival);
    connect(socket, &QTcpSocket::disconnected, this, &Listener::onClose);
    connect(socket, &QTcpSocket::errorOccurred, this, &Listener::onSocketError);
    connect(socket, &QTcpSocket::bytesWritten, this, &Listener::onBytesWritten);
    firstRead_ = true;
    spin_.reset();
    if (metrics_)
        metrics_->connectionServed();
    restartIdle();
}

void Listener::restartIdle()
{
    if (idleTimer_.interval() > 0)
        idleTimer_.start();
}

void Listener::showData(const QByteArray& chunk)
{
    Session& s = ctx_.session;
    s.appendLog(CrLf + ctx_.ArrivalTime + QStringLiteral("  TCP Connection: Data Arrival") + CrLf,
                LogColour::Blue);
    // A large message is shown in part: the daily log keeps it whole.
    const qsizetype room = qMax<qsizetype>(0, ShownBytes - shown_);
    if (chunk.size() <= room) {
        s.appendLog(CrLf + displayText(chunk) + CrLf, LogColour::Black);
        shown_ += chunk.size();
        return;
    }
    if (room > 0)
        s.appendLog(CrLf + displayText(chunk.first(room)), LogColour::Black);
    s.appendLog(CrLf +
                    QStringLiteral("[%1 of the %2 bytes of this read not shown]")
                        .arg(chunk.size() - room)
                        .arg(chunk.size()) +
                    CrLf,
                LogColour::Black);
    shown_ = ShownBytes;
}

void Listener::onDataArrival()
{
    if (flags_.ImportBusy || !flags_.ListenAllowed || !socket_ || blockedOnAcks_ || resumeDrain_ ||
        socket_->bytesAvailable() == 0)
        return;
    quietTimer_.stop();
    flags_.ImportBusy = true;
    emit configurationEnabled(false);
    spin_.arrived();
    ctx_.ArrivalTime = now();
    setStatus(QStringLiteral("Data Arrival..."));
    const QByteArray chunk = socket_->readAll();
    restartIdle();
    if (metrics_)
        metrics_->bytesReceived(chunk.size());
    if (firstRead_) {
        firstRead_ = false;
        if (dropTlsOnPlainPort(chunk))
            return;
    }
    showData(chunk);
    assembler_.append(chunk);
    drain(false);
    // All answered: the sender's next message is likely on its way.
    if (socket_ && socket_->state() == QAbstractSocket::ConnectedState && !flags_.ImportBusy &&
        flags_.ListenAllowed && !blockedOnAcks_ && !resumeDrain_ && socket_->bytesAvailable() == 0)
        spin_.wait(socket_->socketDescriptor());
}

void Listener::onQuiet()
{
    if (!socket_)
        return;
    if (flags_.ImportBusy || !flags_.ListenAllowed || blockedOnAcks_ || resumeDrain_ ||
        socket_->bytesAvailable() > 0) {
        // Not quiet after all, or not now: what came is read first.
        resumePending();
        quietTimer_.start();
        return;
    }
    flags_.ImportBusy = true;
    emit configurationEnabled(false);
    drain(true);
}

void Listener::drainAgain()
{
    if (!resumeDrain_ || flags_.ImportBusy || !flags_.ListenAllowed || !socket_)
        return;
    resumeDrain_ = false;
    flags_.ImportBusy = true;
    emit configurationEnabled(false);
    drain(false);
}

void Listener::drain(bool quietElapsed)
{
    bool lastFailed = false;
    for (;;) {
        // A sender that does not read its acknowledgements is not read from
        // until they drain; its messages wait in the buffers meanwhile.
        if (socket_ && socket_->state() == QAbstractSocket::ConnectedState &&
            socket_->bytesToWrite() > AckBacklogLimit) {
            blockedOnAcks_ = true;
            break;
        }
        const FrameResult step = assembler_.next(quietElapsed);
        if (step.kind == FrameResult::Kind::Incomplete)
            break;
        // The time-out of a begun message counts from its own beginning.
        incompleteTimer_.stop();
        if (step.kind == FrameResult::Kind::Dropped) {
            reportDropped(step);
            continue;
        }
        // The next message starts afresh on the screen and in the log.
        waitingReported_ = false;
        shown_ = 0;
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
    if (!blockedOnAcks_) {
        if (assembler_.hasPartial()) {
            reportIncomplete();
            if (!incompleteTimer_.isActive())
                incompleteTimer_.start();
        } else {
            incompleteTimer_.stop();
            waitingReported_ = false;
            shown_ = 0;
        }
        if (!assembler_.framed() && !assembler_.pending().isEmpty())
            quietTimer_.start();
    }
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
    QElapsedTimer latency;
    latency.start();
    qint64 importNs = 0;
    ImportHook timedImport;
    if (import_ && metrics_) {
        timedImport = [this, &importNs](MessageContext& ctx, const MessageHeader& header,
                                        const QString& text) {
            QElapsedTimer t;
            t.start();
            const ImportOutcome outcome = import_(ctx, header, text);
            importNs = t.nsecsElapsed();
            return outcome;
        };
    }
    const MessageReply reply = replyTo(ctx_, step, timedImport ? timedImport : import_,
                                       ctx_.session.settings.Quote == QLatin1String("Y"));
    if (reply.outcome == ImportOutcome::Terminate) {
        countMessage(reply, latency.nsecsElapsed(), importNs);
        // Not acknowledged: the sender keeps the message and sends it again
        // to the next run.
        closeSocket();
        flags_.ImportBusy = false;
        flags_.ListenAllowed = false;
        emit terminateRequested();
        return false;
    }
    // Unless the sender went away meanwhile.
    if (socket_ && socket_->state() == QAbstractSocket::ConnectedState) {
        if (!sendTimer_.isActive())
            sendTimer_.start();
        socket_->write(reply.acknowledgement);
        // Handed to the system now rather than on the next turn of the event
        // loop: the sender is waiting for it.
        socket_->flush();
        spin_.answered();
    }
    countMessage(reply, latency.nsecsElapsed(), importNs);
    if (flags_.ExitPending) {
        flags_.ImportBusy = false;
        emit configurationEnabled(true);
        emit unloadRequested();
        return false;
    }
    return true;
}

void Listener::countMessage(const MessageReply& reply, qint64 latencyNs, qint64 importNs)
{
    if (!metrics_)
        return;
    // The outcome as the import driver reported it from the same texts.
    QString outcome = QStringLiteral("Processed");
    if (reply.outcome == ImportOutcome::Terminate || !ctx_.CriticalText.isEmpty())
        outcome = QStringLiteral("Critical Error");
    else if (isErrorResult(ctx_.ResultText))
        outcome = QStringLiteral("Not Processed");
    metrics_->messageDone(outcome, ctx_.Event, latencyNs / 1e9, importNs / 1e9,
                          ctx_.session.clock().now());
}

void Listener::onBytesWritten()
{
    if (!socket_)
        return;
    restartIdle(); // a sender that reads its acknowledgements is alive
    if (socket_->bytesToWrite() == 0)
        onSendComplete();
    else
        sendTimer_.start(); // the sender took some: the time-out starts again
    if (blockedOnAcks_ && socket_->bytesToWrite() <= AckBacklogLimit / 2) {
        blockedOnAcks_ = false;
        resumeDrain_ = true;
        resumePending();
    }
}

void Listener::onSendComplete()
{
    sendTimer_.stop();
    setStatus(QStringLiteral("Waiting for data..."));
}

void Listener::onSendTimeout()
{
    if (!socket_ || socket_->bytesToWrite() == 0) {
        onSendComplete();
        return;
    }
    // The sender has not taken a byte of its acknowledgements for the whole
    // time-out: it is not reading them, and holds the line for everyone.
    const QString line =
        QStringLiteral("Sender dropped on %1: %2 bytes of acknowledgements not read for %3 "
                       "seconds")
            .arg(now())
            .arg(socket_->bytesToWrite())
            .arg(sendTimer_.interval() / 1000.0);
    if (flags_.ImportBusy) {
        sendTimer_.start();
        return;
    }
    ctx_.session.appendLog(CrLf + line + CrLf, LogColour::Red);
    log(line);
    reportPartialAtClose();
    closeConnection(false);
    endConnection();
}

void Listener::onIncompleteTimeout()
{
    if (!socket_ || !assembler_.hasPartial())
        return;
    if (flags_.ImportBusy || socket_->bytesAvailable() > 0) {
        resumePending(); // what came is looked at first
        incompleteTimer_.start(1000);
        return;
    }
    const QString line =
        QStringLiteral("Incomplete message dropped on %1: it did not arrive whole within %2 "
                       "seconds; the connection is closed")
            .arg(now())
            .arg(incompleteTimer_.interval() / 1000.0);
    ctx_.session.appendLog(CrLf + line + CrLf, LogColour::Magenta);
    log(line);
    closeConnection(false);
    endConnection();
}

void Listener::onIdleTimeout()
{
    if (!socket_)
        return;
    if (flags_.ImportBusy || socket_->bytesAvailable() > 0) {
        resumePending(); // what came is looked at first
        idleTimer_.start();
        return;
    }
    const QString line =
        QStringLiteral("Idle sender dropped on %1: nothing received from %2 for %3 seconds")
            .arg(now(), peerText(socket_->peerAddress()))
            .arg(idleTimer_.interval() / 1000.0);
    ctx_.session.appendLog(CrLf + line + CrLf, LogColour::Red);
    log(line);
    if (metrics_)
        metrics_->connectionDropped(QStringLiteral("idle"));
    reportPartialAtClose();
    closeConnection(false);
    endConnection();
}

void Listener::onRefused(const QHostAddress& peer)
{
    const QString line = QStringLiteral("Sender refused on %1: %2 is not an allowed sender")
                             .arg(now(), peerText(peer));
    ctx_.session.appendLog(CrLf + line + CrLf, LogColour::Red);
    log(line);
    if (metrics_)
        metrics_->connectionRefused(QStringLiteral("address"));
}

void Listener::onHandshakeFailed(const QHostAddress& peer, const QString& reason)
{
    const QString line = QStringLiteral("TLS handshake with %1 failed on %2: %3; the connection "
                                        "is closed")
                             .arg(peerText(peer), now(), reason);
    ctx_.session.appendLog(CrLf + line + CrLf, LogColour::Red);
    log(line);
    if (metrics_)
        metrics_->connectionRefused(QStringLiteral("tls"));
}

bool Listener::dropTlsOnPlainPort(const QByteArray& chunk)
{
    // A TLS handshake record (22) of version 3.x: a sender set up for TLS
    // talking to a plain port. Read as a message it would only be noise
    // while the sender waits for an answer that never comes.
    if (server_.usesTls() || chunk.size() < 3 || chunk[0] != '\x16' || chunk[1] != '\x03')
        return false;
    const QString line = QStringLiteral("TLS handshake from %1 dropped on %2: this port does "
                                        "not use TLS; the connection is closed")
                             .arg(peerText(socket_->peerAddress()), now());
    ctx_.session.appendLog(CrLf + line + CrLf, LogColour::Red);
    log(line);
    if (metrics_)
        metrics_->connectionDropped(QStringLiteral("tls_on_plain_port"));
    flags_.ImportBusy = false;
    emit configurationEnabled(true);
    closeConnection(false);
    endConnection();
    return true;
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
        log(line, 1); // the daily log and the error file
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
    setStatus(text);
    // Once per message, however many reads it takes.
    if (waitingReported_)
        return;
    waitingReported_ = true;
    ctx_.session.appendLog(CrLf + text, LogColour::Magenta);
    log(CrLf + text + CrLf);
}

void Listener::reportPartialAtClose()
{
    if (!assembler_.hasPartial())
        return;
    const QString dropped =
        QStringLiteral("Incomplete message dropped on %1: the connection was closed before "
                       "its end")
            .arg(now());
    ctx_.session.appendLog(CrLf + dropped + CrLf, LogColour::Magenta);
    log(dropped);
}

void Listener::onClose()
{
    if (!socket_)
        return;
    log(QStringLiteral("Closing from WinsockHL7_Close...Retry ") + now() + CrLf);
    if (!flags_.ImportBusy && flags_.ListenAllowed) {
        // What the sender sent before it closed is served (its
        // acknowledgements cannot reach it any more); unframed, the close
        // ends its last message.
        blockedOnAcks_ = false;
        resumeDrain_ = false;
        if (socket_->bytesAvailable() > 0) {
            const QByteArray rest = socket_->readAll();
            if (metrics_)
                metrics_->bytesReceived(rest.size());
            assembler_.append(rest);
        }
        flags_.ImportBusy = true;
        drain(!assembler_.framed());
        if (!socket_)
            return; // the program is ending
    }
    reportPartialAtClose();
    // Closed by the peer or broken: nothing more can reach it.
    closeConnection(false);
    endConnection();
}

void Listener::endConnection()
{
    Session& s = ctx_.session;
    CloseWinSock();
    if (!flags_.ListenAllowed)
        return; // the socket would not close: the program is ending
    try {
        if (!server_.isListening())
            listen();
    } catch (const OvError& e) {
        ReportCriticalError(ctx_, QStringLiteral("WinsockHL7_Close"), e);
    }
    const QString line = QStringLiteral("Listening...connection was dropped on ") + now() + CrLf;
    s.appendLog(CrLf + line + CrLf, LogColour::Red);
    log(line);
    if (QTcpSocket* next = waiting_) {
        // The sender that waited is served now; the next one in the
        // system's queue may take its place.
        waiting_ = nullptr;
        server_.resumeAccepting();
        setStatus(line);
        setStatus(QStringLiteral("Connecting..."));
        adopt(next);
        setStatus(QStringLiteral("Connected..."));
        log(CrLf + QStringLiteral("Connected on ") + now() + CrLf);
        if (next->bytesAvailable() > 0)
            QTimer::singleShot(0, this, &Listener::onDataArrival);
        if (next->state() == QAbstractSocket::UnconnectedState)
            QTimer::singleShot(0, this, &Listener::onClose);
    } else {
        server_.resumeAccepting();
        setStatus(line);
    }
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
