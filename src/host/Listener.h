#pragma once

#include "host/AdmissionServer.h"
#include "host/HostFlags.h"
#include "host/ImportOutcome.h"
#include "host/MessageAssembler.h"
#include "host/NextMessageSpin.h"
#include "host/TransportOptions.h"

#include <QAbstractSocket>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QTcpSocket;

namespace ovhl7 {

struct MessageContext;
struct MessageReply;
class Metrics;

// The HL7 listener, the transport: listens on the configured port, serves one
// sender at a time, cuts what it sends into messages (framed when Quote is
// "Y") and sends back what replyTo answers to each complete message, in turn.
// Every socket event is reported in status panel 1, on the on-screen log and
// in the daily log file.
//
// Everything runs on the thread that owns the listener. A message is
// processed completely inside the handler of the data that completed it;
// while HostFlags::ImportBusy is set, further connection requests and data
// wait (they stay in the socket) and are served when the message is done.
//
// One sender cannot hold up the others without limit: while one is served,
// the next one waits accepted (its data held back) and the rest wait in the
// system's queue of the listening port; a sender that stops reading its
// acknowledgements is no longer read from, and dropped when nothing is taken
// for the send time-out; a message that does not arrive whole within the
// incomplete-message time-out is dropped with its connection, and, when an
// idle time is set, a sender that sends nothing for that long is dropped.
//
// Who gets to the sender slot at all is the AdmissionServer's affair
// (allowed senders, TLS); refusals are reported here.
class Listener : public QObject
{
    Q_OBJECT
  public:
    // Socket states as operators know them.
    enum State
    {
        Closed = 0,
        Listening = 2,
        Closing = 8,
        Connected = 7,
    };

    Listener(MessageContext& ctx, HostFlags& flags, QObject* parent = nullptr);
    ~Listener() override;

    // Until set, the database test passes and messages are only acknowledged.
    void setTestConnections(TestConnectionsHook hook) { testConnections_ = std::move(hook); }
    void setImport(ImportHook hook) { import_ = std::move(hook); }

    // Unframed input: how long the line stays quiet before the message
    // collected so far counts as complete (INI QuietInterval, milliseconds).
    void setQuietInterval(int ms) { quietTimer_.setInterval(ms); }
    // How long a begun message may take to arrive whole (INI
    // IncompleteTimeout, seconds).
    void setIncompleteTimeout(int ms) { incompleteTimer_.setInterval(ms); }
    // How long unsent acknowledgements may wait for the sender to take any
    // of them (INI SendTimeout, seconds; Timer2).
    void setSendTimeout(int ms) { sendTimer_.setInterval(ms); }
    // Address, allowed senders, idle time and TLS; taken up by the next
    // ActivateWinSock.
    void setTransport(TransportOptions options)
    {
        spin_ = NextMessageSpin(options.nextMessageSpinUs);
        transport_ = std::move(options);
    }
    // Where the work is counted (not owned); null: nowhere.
    void setMetrics(Metrics* metrics) { metrics_ = metrics; }

    // Unsent acknowledgements beyond which the sender is no longer read from.
    static constexpr qsizetype AckBacklogLimit = 1024 * 1024;

    // Tests the databases, then listens on the configured port and shows the
    // port, server and databases in the caption. A port in use is reported
    // in a message box and leaves the socket closed.
    void ActivateWinSock();

    // Waits (1 s per poll, at most 120 polls) until the socket is closed;
    // when it does not close, the program ends.
    void CloseWinSock();

    // Closes the connection, or stops listening.
    void closeSocket();

    // Sends what is still queued on the connection (the last
    // acknowledgement) and closes it; used when the program ends.
    void shutdown();

    State state() const;
    // The port listened on; with port 0 configured, the one the system chose.
    quint16 localPort() const { return server_.serverPort(); }

    // Serves a connection request or data that waited while the flags did
    // not allow it (ImportBusy, ListenAllowed).
    void resumePending();

    // Socket events, public so that the rarer ones can be exercised.
    void onConnectionRequest();
    void onDataArrival();
    void onClose();
    void onError(long number, const QString& description);
    void onSendComplete();

  signals:
    // The configuration command is allowed (not while a message is processed).
    void configurationEnabled(bool enabled);
    // The program should end now, through the ordinary closing rules.
    void unloadRequested();
    // The program must end at once, as a failure: the import step could not
    // reach its database, or the socket could not be closed.
    void terminateRequested();

  private:
    void onQuiet();
    void onSocketError(QAbstractSocket::SocketError error);
    void onBytesWritten();
    void onSendTimeout();
    void onIncompleteTimeout();
    void onIdleTimeout();
    void onRefused(const QHostAddress& peer);
    void onHandshakeFailed(const QHostAddress& peer, const QString& reason);
    bool dropTlsOnPlainPort(const QByteArray& chunk);
    void countMessage(const MessageReply& reply, qint64 latencyNs, qint64 importNs);

    void applyLimits();
    void listen();
    void adopt(QTcpSocket* socket);
    void park(QTcpSocket* socket);
    void closeConnection(bool graceful);
    void endConnection();
    void drainAgain();
    void drain(bool quietElapsed);
    bool processMessage(const FrameResult& step);
    void restartIdle();
    void reportDropped(const FrameResult& step);
    void reportIncomplete();
    void reportPartialAtClose();
    void showData(const QByteArray& chunk);
    void setStatus(const QString& text);
    QString now() const;
    void log(const QString& text, qint16 errorFlag = 0);

    MessageContext& ctx_;
    HostFlags& flags_;
    TestConnectionsHook testConnections_;
    ImportHook import_;

    TransportOptions transport_;
    Metrics* metrics_ = nullptr;
    AdmissionServer server_;
    QPointer<QTcpSocket> socket_;
    QPointer<QTcpSocket> waiting_; // the next sender, accepted and held back
    MessageAssembler assembler_{false};
    QTimer quietTimer_;            // unframed: end of a message when the line goes quiet
    QTimer sendTimer_;             // Timer2: acknowledgements the sender does not take
    QTimer incompleteTimer_;       // a begun message that does not arrive whole
    QTimer idleTimer_;             // a sender that sends nothing at all
    bool firstRead_ = false;       // the connection's first data is still to come
    QString status_;               // panel 1 without the note on waiting senders
    bool waitingReported_ = false; // the current message's waiting line is out
    qsizetype shown_ = 0;          // bytes of the current message shown on the screen
    bool blockedOnAcks_ = false;   // not reading until acknowledgements drain
    bool resumeDrain_ = false;     // they drained: complete messages are left
    NextMessageSpin spin_{TransportOptions().nextMessageSpinUs};
};

} // namespace ovhl7
