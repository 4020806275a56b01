/*
 * Serves two GET routes on a loopback port: /health answers from the check function, and /metrics
 * answers with the Prometheus text of the metrics. start builds the HTTP server and listens on a
 * socket of its own. Only when listening succeeds does it store both server and socket, so port()
 * reports the port actually bound.
 */
#include "host/HealthServer.h"

#include "db/OvError.h"
#include "host/Metrics.h"

#include <QHttpServer>
#include <QHttpServerResponse>
#include <QTcpServer>

namespace ovhl7 {

HealthServer::HealthServer(const Metrics& metrics, Check check, QObject* parent)
    : QObject(parent), metrics_(metrics), check_(std::move(check))
{
}

HealthServer::~HealthServer() = default;

quint16 HealthServer::port() const
{
    // Gives 0 until start has succeeded. After a start with port 0 it gives the port the system
    // chose.
    return tcp_ ? tcp_->serverPort() : 0;
}

void HealthServer::start(const QString& portText)
{
    bool ok = false;
    // toUInt fails on text such as "abc" or "-1". A value such as 70000 parses but would wrap in
    // quint16, so it is refused too.
    const uint port = portText.toUInt(&ok);
    if (!ok || port > 65535)
        throw OvError(ErrorNumbers::BadArguments,
                      QStringLiteral("MetricsPort: \"%1\" is not a port number").arg(portText));
    auto http = std::make_unique<QHttpServer>();
    http->route(QStringLiteral("/health"), QHttpServerRequest::Method::Get, [this] {
        // Without a check function the interface always counts as healthy.
        const QString problem = check_ ? check_() : QString();
        if (problem.isEmpty())
            return QHttpServerResponse(QByteArrayLiteral("text/plain"), QByteArrayLiteral("OK\n"));
        return QHttpServerResponse(QByteArrayLiteral("text/plain"), problem.toUtf8() + '\n',
                                   QHttpServerResponse::StatusCode::ServiceUnavailable);
    });
    http->route(QStringLiteral("/metrics"), QHttpServerRequest::Method::Get, [this] {
        return QHttpServerResponse(QByteArrayLiteral("text/plain; version=0.0.4; charset=utf-8"),
                                   metrics_.prometheusText());
    });
    // Our own listening socket, so that a port in use is an error we can
    // name rather than a silent 0.
    auto* tcp = new QTcpServer(http.get());
    if (!tcp->listen(QHostAddress::LocalHost, quint16(port)))
        throw OvError(ErrorNumbers::PortInUse,
                      QStringLiteral("MetricsPort: cannot listen on 127.0.0.1:%1 (%2)")
                          .arg(port)
                          .arg(tcp->errorString()));
    http->bind(tcp);
    // Both are stored only here, so a throw above leaves port() at 0. The local unique_ptr then
    // destroys the server together with the socket it parents.
    tcp_ = tcp;
    http_ = std::move(http);
}

} // namespace ovhl7
