/*
 * Sends the controller session's log lines, captions and message texts to a stdio stream, and ends
 * the program through the controller's closing rules. A timer calls retryListening every interval;
 * it reopens the listener only while it is Closed, no import is busy and listening is allowed.
 * Both started() and each retry then pass the port to the notifier, which reports readiness at
 * most once.
 */
#include "app/ServiceMode.h"

#include "host/Controller.h"

#include <QCoreApplication>

namespace ovhl7 {

ServiceMode::ServiceMode(Controller& controller, std::FILE* out, QObject* parent)
    : QObject(parent), controller_(controller), out_(out)
{
    Session& s = controller_.session();
    connect(&s, &Session::logAppended, this,
            [this](const QString& text, LogColour) { print(text); });
    connect(&s, &Session::captionChanged, this, [this](const QString& c) { print(c + '\n'); });
    connect(&s, &Session::messageShown, this,
            [this](const QString& text, const QString&, MessageIcon) { print(text + '\n'); });
    // Queued: the listener asks for the end from inside its own handlers.
    connect(&controller_, &Controller::unloadRequested, this, &ServiceMode::end,
            Qt::QueuedConnection);
    // The timer starts here, so the first retry comes one full interval after construction.
    retryTimer_.setInterval(DefaultRetryMs);
    connect(&retryTimer_, &QTimer::timeout, this, &ServiceMode::retryListening);
    retryTimer_.start();
}

void ServiceMode::retryListening()
{
    Listener& listener = controller_.listener();
    if (listener.state() != Listener::Closed || controller_.flags().ImportBusy ||
        !controller_.flags().ListenAllowed)
        return;
    listener.ActivateWinSock();
    notifyWhenListening();
}

void ServiceMode::started()
{
    notifyWhenListening();
}

void ServiceMode::notifyWhenListening()
{
    Listener& listener = controller_.listener();
    if (listener.state() == Listener::Closed)
        return;
    notifier_.ready(QStringLiteral("Listening on port %1").arg(listener.localPort()));
}

void ServiceMode::print(const QString& text)
{
    // Line ends of the screen log (CR LF) and of HL7 segments (CR) become
    // ordinary line ends.
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // CR LF is replaced first: "A\r\nB\rC" becomes "A\nB\nC"; the other order would turn each CR
    // LF into two line ends.
    t.replace(u'\r', u'\n');
    const QByteArray bytes = t.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out_);
    // Flushed on every call, so each piece of text is written out at once rather than held in the
    // stream's buffer.
    std::fflush(out_);
}

void ServiceMode::requestEnd()
{
    end();
}

void ServiceMode::end()
{
    if (!controller_.queryClose(Controller::CloseRequest::Code))
        return; // deferred until the message in progress is acknowledged
    notifier_.stopping();
    controller_.unload();
    QCoreApplication::exit(controller_.exitCode());
}

} // namespace ovhl7
