// The whole path of one message over one loopback connection: framing,
// parsing into import rows, key extraction and checks, the log file, the
// database log and dispatch on the embedded SQLite database, then the "AA"
// acknowledgement. Messages per second one sender gets answered, and the
// 99th percentile of the round trip.
//
//   ovhl7_bench --benchmark_filter=EndToEnd

#include "common/EventLog.h"
#include "common/MessageContext.h"
#include "common/Session.h"
#include "host/CMSH.h"
#include "host/HostFlags.h"
#include "host/ImportDriver.h"
#include "host/Listener.h"
#include "host/MllpClient.h"

#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <future>
#include <vector>

using namespace ovhl7;

namespace {

class NoEventLog final : public EventLog
{
  public:
    void writeError(int, const QString&) override {}
};

// The interface's side on a thread of its own, wired as the program wires
// it: the start-up database test and the import driver on the listener.
class InterfaceThread : public QThread
{
  public:
    quint16 port() { return port_.get_future().get(); }

  protected:
    void run() override
    {
        QTemporaryDir home;
        QDir(home.path()).mkpath(QStringLiteral("LogData"));
        SystemClock clock;
        NoEventLog eventLog;
        Session session(home.path(), clock, eventLog);
        session.settings.Provider = QStringLiteral("SQLite");
        session.settings.Database1 = QStringLiteral("ORVANE");
        session.settings.Port = QStringLiteral("0");
        session.settings.Quote = QStringLiteral("Y");
        MessageContext ctx(session);
        CMSH mainMsh;
        HostFlags flags;
        flags.ListenAllowed = true;
        Listener listener(ctx, mainMsh, flags);
        listener.setTestConnections([](MessageContext& c) { return TestConnections(c); });
        listener.setImport([&mainMsh](MessageContext& c, const QString& text) {
            return DoImport(c, mainMsh, text);
        });
        listener.ActivateWinSock(); // creates the database with its demo site data
        port_.set_value(listener.localPort());
        exec();
    }

  private:
    std::promise<quint16> port_;
};

// An admission to the demo site's acute institution GENHOSP: about 2 KB and
// 80 stored values.
const QByteArray Admission =
    "MSH|^~\\&|REGADT|GENHOSP|OVHL7|ORVANE|20261212093000||ADT^A01^ADT_A01|MSG00001|P|2.5|||AL|NE"
    "\r"
    "EVN|A01|20261212093000|||JSMITH^SMITH^JOHN^^^^^^^^^^^^^^^^^^^^|20261212091500\r"
    "PID|1||C100234^^^GENHOSP^MR~9876543210^^^ONHIP^JHN||EVERYWOMAN^EVE^E^^MRS^^L|JONES^^^^^^M|"
    "19620320|F|||153 FERNWOOD DR.^APT 4^STATESVILLE^ON^K1A0B1^CAN^H||(613)555-2323^PRN^PH|"
    "(613)555-1212^WPN^PH|ENG^English|M^Married|CAT^Catholic|E123456^^^GENHOSP^AN|||N^Not "
    "Hispanic||N|1|||N\r"
    "PD1|||GENERAL HOSPITAL^^1001|004777^FAMILY^FRANK^F^^DR\r"
    "NK1|1|EVERYMAN^ADAM^A|SPO^Spouse|153 FERNWOOD DR.^APT 4^STATESVILLE^ON^K1A0B1^CAN|"
    "(613)555-2323|(613)555-4545|EC^Emergency contact\r"
    "PV1|1|I|W1^101^A^GENHOSP^^^^^WEST WING||||004777^ATTEND^AARON^A^^DR|005888^REFER^RUTH^R^^DR|"
    "006999^CONSULT^CARL^C^^DR|MED||||1|||004777^ATTEND^AARON^A^^DR|IN||OHIP|||||||||||||||||||"
    "GENHOSP||||||20261212091500\r"
    "PV2|||CHEST PAIN^Chest pain on exertion|||||20261215|3|||||||||||||N\r"
    "AL1|1|DA|PEN^Penicillin^L|SV^Severe|HIVES\r"
    "AL1|2|FA|PNT^Peanuts^L|MO^Moderate|RASH\r"
    "DG1|1|I10|I20.0^Unstable angina^I10|Unstable angina|20261212|A\r"
    "DG1|2|I10|E11.9^Type 2 diabetes mellitus without complications^I10|Diabetes|20261212|W\r"
    "OBX|1|NM|8302-2^Body height^LN||165|cm|||||F\r"
    "OBX|2|NM|29463-7^Body weight^LN||72|kg|||||F\r"
    "IN1|1|OHIP^Ontario Health Insurance|ONHIP|Ministry of Health|49 PLACE D'ARMES^^KINGSTON^ON^"
    "K7L5J3||(800)555-1234|GRP001|||||20260101|20261231|||EVERYWOMAN^EVE^E|SEL^Self|19620320\r"
    "GT1|1||EVERYWOMAN^EVE^E||153 FERNWOOD DR.^APT 4^STATESVILLE^ON^K1A0B1^CAN|(613)555-2323\r";

void BM_EndToEndAdmission(benchmark::State& state)
{
    InterfaceThread server;
    server.start();
    const quint16 port = server.port();

    MllpClient client(true);
    if (!client.connectTo(QStringLiteral("127.0.0.1"), port, 5000)) {
        state.SkipWithError("cannot connect");
        server.quit();
        server.wait();
        return;
    }
    std::vector<double> roundTrips;
    roundTrips.reserve(1 << 16);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const std::optional<QByteArray> ack = client.exchange(Admission, 30000);
        const auto t1 = std::chrono::steady_clock::now();
        if (!ack || !ack->contains("|AA|MSG00001")) {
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
        const size_t p99 = std::min(roundTrips.size() - 1, roundTrips.size() * 99 / 100);
        state.counters["p99_us"] = roundTrips[p99];
        state.counters["median_us"] = roundTrips[roundTrips.size() / 2];
    }
    state.counters["msgs_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bytes"] = double(Admission.size());
}

BENCHMARK(BM_EndToEndAdmission)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
