#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QHttpServer;
class QTcpServer;

namespace ovhl7 {

class Metrics;

// The operators' window into a running interface, on a loopback port only:
//   GET /health   200 "OK" while all is well; 503 and the reason otherwise
//   GET /metrics  the counters in the Prometheus text format
class HealthServer : public QObject
{
    Q_OBJECT
  public:
    // What is wrong, or an empty text when all is well.
    using Check = std::function<QString()>;

    HealthServer(const Metrics& metrics, Check check, QObject* parent = nullptr);
    ~HealthServer() override;

    // Listens on 127.0.0.1 at the port of the INI key MetricsPort (text as
    // read; 0 lets the system choose). Throws OvError naming the key when
    // the text is no port or the port cannot be listened on.
    void start(const QString& portText);

    quint16 port() const;

  private:
    const Metrics& metrics_;
    Check check_;
    std::unique_ptr<QHttpServer> http_;
    QTcpServer* tcp_ = nullptr; // owned by http_
};

} // namespace ovhl7
