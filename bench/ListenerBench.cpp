// The listener and acknowledgement path over one loopback connection, with an
// empty import step: how many messages a second one sender gets answered,
// and the 99th percentile of the round trip; plain TCP and TLS side by side
// (certificates made with the openssl program for the run).

#include "common/EventLog.h"
#include "common/MessageContext.h"
#include "common/Session.h"
#include "host/Listener.h"
#include "host/MllpClient.h"
#include "host/TransportOptions.h"

#include <QDir>
#include <QProcess>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <future>
#include <vector>

using namespace ovhl7;

namespace {

// The error writer does nothing, so logging adds no cost to the measured round trips.
class NoEventLog final : public EventLog
{
  public:
    void writeError(int, const QString&) override {}
};

// The interface's side on a thread of its own with its own event loop, as
// the benchmark's thread sends and waits like a real sender.
class ListenerThread : public QThread
{
  public:
    // framed sets the listener's Quote setting to "Y" or "N". It must match the flag given to the
    // MllpClient on the other side.
    ListenerThread(bool framed, std::optional<TransportOptions> transport)
        : framed_(framed), transport_(std::move(transport))
    {
    }

    // This blocks until run() has published the port. It can be called only once, since a
    // std::promise hands out its future a single time.
    quint16 port() { return port_.get_future().get(); }

  protected:
    // Everything is created on this thread's stack, and exec() serves connections until quit() is
    // called. Leaving exec() destroys the listener and deletes the temporary home.
    void run() override
    {
        QTemporaryDir home;
        QDir(home.path()).mkpath(QStringLiteral("LogData"));
        SystemClock clock;
        NoEventLog eventLog;
        Session session(home.path(), clock, eventLog);
        // Port "0" lets the system choose a free port, which is read back through localPort()
        // below.
        session.settings.Port = QStringLiteral("0");
        session.settings.Quote = framed_ ? QStringLiteral("Y") : QStringLiteral("N");
        MessageContext ctx(session);
        HostFlags flags;
        flags.ListenAllowed = true;
        Listener listener(ctx, flags);
        if (transport_)
            listener.setTransport(*transport_);
        // An empty import step; the listener reads the header for the answer
        // as it does in production.
        listener.setImport([](MessageContext&, const MessageHeader&, const QString&) {
            return ImportOutcome::Acknowledge;
        });
        // The port is published only after this call, so the benchmark thread cannot connect
        // before the listener has started.
        listener.ActivateWinSock();
        port_.set_value(listener.localPort());
        exec();
    }

  private:
    bool framed_;
    std::optional<TransportOptions> transport_;
    std::promise<quint16> port_;
};

// A self-signed certificate for 127.0.0.1 in dir; empty text, or what failed.
QString makeCertificate(const QString& dir)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    // With the channels merged, readAll() also returns openssl's error output for the failure
    // text.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"),
            {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
             "-keyout", "server.key", "-out", "server.pem", "-days", "1", "-subj", "/CN=localhost",
             "-addext", "subjectAltName=IP:127.0.0.1"});
    // Failure also covers openssl not starting or not finishing within 30 seconds; success returns
    // empty text.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("openssl: ") + QString::fromLocal8Bit(p.readAll());
    return {};
}

// The same bytes are sent in every iteration.
const QByteArray Message =
    "MSH|^~\\&|REG|GOOD HEALTH HOSPITAL|ORVANE|ORVANE|20240101120000||ADT^A01^ADT_A01|MSG00001|P|"
    "2.5|||AL|NE\r"
    "EVN|A01|20240101120000\r"
    "PID|1||123456^^^GHH^MR||EVERYWOMAN^EVE^E^^^^L|JONES|19620320|F|||153 FERNWOOD "
    "DR.^^STATESVILLE^"
    "OH^35292||(206)3345232|(206)752-121||||AC555444444||67-A4335^OH^20030520\r"
    "PV1|1|I|2000^2012^01||||004777^ATTEND^AARON^A|||SUR||||ADM|A0|||||||||||||||||||||||||||||||||"
    "20240101120000\r";

void BM_ListenerRoundTrip(benchmark::State& state)
{
    const bool framed = state.range(0) != 0;
    const bool tls = state.range(1) != 0;
    QTemporaryDir certs;
    std::optional<TransportOptions> transport;
    // With TLS, the client trusts only the certificate made for this run, because
    // setCaCertificates replaces the default list.
    QSslConfiguration clientTls = QSslConfiguration::defaultConfiguration();
    if (tls) {
        if (const QString e = makeCertificate(certs.path()); !e.isEmpty()) {
            state.SkipWithError(e.toStdString().c_str());
            return;
        }
        OperationsSettings ops;
        ops.TlsCertificate = QStringLiteral("server.pem");
        ops.TlsKey = QStringLiteral("server.key");
        // The key and certificate names are relative; the certificate folder is passed as the
        // second argument.
        transport = TransportOptions::fromSettings(ops, certs.path());
        clientTls.setCaCertificates(
            QSslCertificate::fromPath(QDir(certs.path()).filePath(QStringLiteral("server.pem"))));
    }
    ListenerThread server(framed, transport);
    server.start();
    const quint16 port = server.port();

    MllpClient client(framed);
    if (tls)
        client.setTls(clientTls);
    // The thread is stopped and joined before returning, because destroying a QThread that is
    // still running is fatal in Qt.
    if (!client.connectTo(QStringLiteral("127.0.0.1"), port, 5000)) {
        state.SkipWithError("cannot connect");
        server.quit();
        server.wait();
        return;
    }
    std::vector<double> roundTrips;
    // The reserve covers about a million samples, so push_back does not reallocate inside the
    // timed loop in ordinary runs.
    roundTrips.reserve(1 << 20);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const std::optional<QByteArray> ack = client.exchange(Message, 10000);
        const auto t1 = std::chrono::steady_clock::now();
        // A missing acknowledgement ends the run, so only acknowledged exchanges are sampled.
        if (!ack) {
            state.SkipWithError("no acknowledgement");
            break;
        }
        roundTrips.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    client.close();
    server.quit();
    server.wait();

    if (!roundTrips.empty()) {
        std::sort(roundTrips.begin(), roundTrips.end());
        // The index is size*99/100, clamped to the last element. For example, 50 samples give
        // index 49 and 1000 samples give index 990.
        const size_t p99 = std::min(roundTrips.size() - 1, roundTrips.size() * 99 / 100);
        state.counters["p99_us"] = roundTrips[p99];
        // size/2 picks the upper of the two middle values when the count is even.
        state.counters["median_us"] = roundTrips[roundTrips.size() / 2];
    }
    state.counters["msgs_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ListenerRoundTrip)
    ->ArgNames({"framed", "tls"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({0, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace
