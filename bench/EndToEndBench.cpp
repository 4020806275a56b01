// The whole path of one message over one loopback connection: framing,
// parsing into import rows, key extraction and checks, the log file, the
// database log and dispatch on the embedded SQLite database, then the "AA"
// acknowledgement. Messages per second one sender gets answered, and the
// 99th percentile of the round trip.
//
//   ovhl7_bench --benchmark_filter=EndToEnd

#include "PostgresServer.h"
#include "common/DatabaseSetup.h"
#include "common/EventLog.h"
#include "common/MessageContext.h"
#include "common/Session.h"
#include "db/Connection.h"
#include "db/ConnectionPool.h"
#include "db/OvError.h"
#include "db/Sql.h"
#include "db/vdb.h"
#include "host/HostFlags.h"
#include "host/ImportDriver.h"
#include "host/Listener.h"
#include "host/MllpClient.h"
#include "refdb/ReferenceDatabase.h"
#include "refdb/ReferenceSchema.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>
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
// it: the start-up database test and the import driver, with its connection
// pool, on the listener.
class InterfaceThread : public QThread
{
  public:
    // The database: the embedded SQLite file ORVANE in the thread's program
    // folder, or an existing database on a PostgreSQL server (host:port).
    explicit InterfaceThread(QString server = {}, QString database = QStringLiteral("ORVANE"))
        : server_(std::move(server)), database_(std::move(database))
    {
    }

    quint16 port() { return port_.get_future().get(); }

    vdb database() const
    {
        vdb v;
        v.setBackend(server_.isEmpty() ? Backend::SQLite : Backend::PostgreSQL);
        v.setServer(server_);
        v.setDataBase(database_);
        v.setUserName(DatabaseLogin);
        v.setPasswd(DatabasePassword);
        v.setHome(home_.path());
        return v;
    }

    // A count in the database, read after the thread has ended.
    qint64 count(const QString& sql) const
    {
        Connection c;
        return database().Connected(c) ? sqlScalar(c, sql).toLongLong() : -1;
    }

  protected:
    void run() override
    {
        QDir(home_.path()).mkpath(QStringLiteral("LogData"));
        SystemClock clock;
        NoEventLog eventLog;
        Session session(home_.path(), clock, eventLog);
        session.databaseSchema = referenceSchema();
        session.settings.Provider =
            server_.isEmpty() ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL");
        session.settings.SQLServer = server_;
        session.settings.Database1 = database_;
        session.settings.Port = QStringLiteral("0");
        session.settings.Quote = QStringLiteral("Y");
        MessageContext ctx(session);
        HostFlags flags;
        flags.ListenAllowed = true;
        Listener listener(ctx, flags);
        listener.setTestConnections([](MessageContext& c) { return TestConnections(c); });
        ConnectionPool pool;
        listener.setImport(
            [&pool](MessageContext& c, const MessageHeader& header, const QString& text) {
                return DoImport(c, header, text, pool);
            });
        listener.ActivateWinSock(); // creates an SQLite database with its demo site data
        port_.set_value(listener.localPort());
        exec();
    }

  private:
    QTemporaryDir home_;
    QString server_;
    QString database_;
    std::promise<quint16> port_;
};

// A fresh reference database on the PostgreSQL test server
// (OVHL7_TEST_PGHOST, OVHL7_TEST_PGPORT), dropped again at the end.
class PostgresBenchDatabase
{
  public:
    PostgresBenchDatabase() : pg_(bench::PostgresServer::fromEnvironment())
    {
        if (!pg_.configured()) {
            problem_ = QStringLiteral("no PostgreSQL server: set OVHL7_TEST_PGHOST");
            return;
        }
        name_ = bench::PostgresServer::freshName("ovhl7_e2e");
        problem_ = pg_.adminExec(QStringLiteral("create database ") + name_);
        if (!problem_.isEmpty())
            return;
        created_ = true;
        vdb v = InterfaceThread(server(), name_).database();
        Connection c;
        if (!v.Connected(c)) {
            problem_ = v.lastError();
            return;
        }
        try {
            createReferenceDatabase(c);
        } catch (const OvError& e) {
            problem_ = e.description();
        }
    }
    ~PostgresBenchDatabase()
    {
        if (created_)
            pg_.adminExec(QStringLiteral("drop database if exists %1 with (force)").arg(name_));
    }

    const QString& problem() const { return problem_; }
    QString server() const { return pg_.address(); }
    const QString& name() const { return name_; }

  private:
    bench::PostgresServer pg_;
    QString name_;
    QString problem_;
    bool created_ = false;
};

// An admission to the demo site's acute institution GENHOSP (PV1-3.4) that
// passes every check and reaches dispatch: about 2 KB in 85 stored values,
// most of the bytes in a clinical note.
const QByteArray Admission =
    "MSH|^~\\&|REGADT|GENHOSP|OVHL7|ORVANE|20261212093000||ADT^A01|MSG00001|P|2.5\r"
    "EVN|A01|20261212093000|||JSMITH\r"
    "PID|1||C100234^^^GENHOSP^MR||EVERYWOMAN^EVE^E||19620320|F|||153 FERNWOOD DRIVE, APARTMENT"
    " 4^^STATESVILLE^ON^K1A0B1||(613)555-2323|||M||E123456\r"
    "NK1|1|EVERYMAN^ADAM|SPO|153 FERNWOOD DRIVE, APARTMENT"
    " 4^^STATESVILLE^ON^K1A0B1|(613)555-2323\r"
    "PV1|1|I|W1^101^A^GENHOSP||||004777^ATTEND^AARON|||MED||||1|||||E123|||||||||||||||||||||||"
    "||20261212091500\r"
    "PV2|||CHEST PAIN^Chest pain on exertion, two episodes since yesterday evening\r"
    "AL1|1|DA|PEN^Penicillin|SV|HIVES AND SHORTNESS OF BREATH\r"
    "DG1|1|I10|I20.0^Unstable angina^I10\r"
    "OBX|1|TX|ADMNOTE^Admission note||Patient is a 64 year old woman admitted from the"
    " emergency department with recurrent retrosternal chest pain radiating to the left arm,"
    " relieved by rest and sublingual nitroglycerin. Known type 2 diabetes on metformin,"
    " hypertension on ramipril. No prior cardiac history. ECG on arrival showed transient ST"
    " depression in the lateral leads which resolved with treatment. First troponin within"
    " normal limits, second pending. Plan: telemetry, serial troponins, aspirin,"
    " anticoagulation per protocol, cardiology consult in the morning and echocardiogram."
    " Diet: low salt, diabetic. Activity: bed rest with bathroom privileges until reviewed."
    " Review of medications at home completed with the patient and her daughter; list attached"
    " to the chart. Vaccinations up to date.||||||F\r"
    "NTE|1||Family asks to be called on any change of condition. Daughter is the primary"
    " contact during the day; husband in the evening. Patient prefers English, reads large"
    " print, wears a hearing aid on the right side. Valuables sent home with the husband on"
    " admission. Patient has signed the consent for the release of information to her family"
    " physician. Interpreter not required.\r"
    "IN1|1|OHIP|ONHIP|Ministry of Health|49 PLACE D'ARMES^^KINGSTON^ON^K7L5J3\r"
    "GT1|1||EVERYWOMAN^EVE^E\r";

// Sends message(i) for every iteration i over one connection, each under a
// control id of its own (a resent one would be answered as a duplicate),
// and counts the acknowledged ones. createdCount counts the records made:
// one for every messagesPerRecord messages.
void runEndToEnd(benchmark::State& state, const std::function<QByteArray(int)>& message,
                 const QString& createdCount = {}, InterfaceThread* onServer = nullptr,
                 int messagesPerRecord = 1)
{
    InterfaceThread embedded;
    InterfaceThread& server = onServer ? *onServer : embedded;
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
    qsizetype bytes = 0;
    int i = 0;
    for (auto _ : state) {
        const QByteArray control = "M" + QByteArray::number(i).rightJustified(9, '0');
        QByteArray m = message(i++);
        m.replace("|MSG00001|", "|" + control + "|");
        bytes = m.size();
        const auto t0 = std::chrono::steady_clock::now();
        const std::optional<QByteArray> ack = client.exchange(m, 30000);
        const auto t1 = std::chrono::steady_clock::now();
        if (!ack || !ack->contains("|AA|" + control)) {
            state.SkipWithError("no acknowledgement");
            break;
        }
        roundTrips.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    client.close();
    server.quit();
    server.wait();
    // Every acknowledged message must have done its work, not just been
    // answered.
    if (!createdCount.isEmpty()) {
        const qint64 created = server.count(createdCount);
        state.counters["created"] = double(created);
        if (created != qint64(state.iterations()) / messagesPerRecord)
            state.SkipWithError("messages acknowledged without their records");
    }

    if (!roundTrips.empty()) {
        std::sort(roundTrips.begin(), roundTrips.end());
        const size_t p99 = std::min(roundTrips.size() - 1, roundTrips.size() * 99 / 100);
        state.counters["p99_us"] = roundTrips[p99];
        state.counters["median_us"] = roundTrips[roundTrips.size() / 2];
    }
    state.counters["msgs_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bytes"] = double(bytes);
}

// A new chart each time, so that every message creates the abstract with
// its client-index entry, diagnosis, provider, patient service and notes.
QByteArray newChartAdmission(int i)
{
    QByteArray m = Admission;
    m.replace("C100234^^^", "A" + QByteArray::number(100000 + i) + "^^^");
    return m;
}

const QString AbstractsWithTheirRows =
    QStringLiteral("select count(*) from AB_abstract a where InstitutionNumber = 1001 and "
                   "exists (select 1 from AB_diagnosis d where d.AbstractID = a.AbstractID) "
                   "and exists (select 1 from AB_Notes n where n.AbstractID = a.AbstractID) "
                   "and exists (select 1 from AB_PatientService s where s.AbstractID = "
                   "a.AbstractID)");

void BM_EndToEndAdmission(benchmark::State& state)
{
    runEndToEnd(state, newChartAdmission, AbstractsWithTheirRows);
}

// The same on the PostgreSQL test server (skipped without one).
void BM_EndToEndAdmissionPostgreSQL(benchmark::State& state)
{
    PostgresBenchDatabase db;
    if (!db.problem().isEmpty()) {
        state.SkipWithError(db.problem().toStdString().c_str());
        return;
    }
    InterfaceThread server(db.server(), db.name());
    runEndToEnd(state, newChartAdmission, AbstractsWithTheirRows, &server);
}

// The same admission for the continuing-care institution GENLTC, a new chart
// each time, so that every message creates a client-index entry and a stay
// (HL7_GetPatientID, HL7_EditCPI, HL7_CPIVolumeUpdate, HL7_CC_A04).
void BM_EndToEndContinuingCareAdmission(benchmark::State& state)
{
    runEndToEnd(state, [](int i) {
        QByteArray m = Admission;
        m.replace("W1^101^A^GENHOSP", "W1^101^A^GENLTC");
        m.replace("C100234^^^", "K" + QByteArray::number(100000 + i) + "^^^");
        return m;
    });
}

// A whole acute visit (A01, A02 to another ward, A03) replayed for one new
// chart after another: three messages per visit, the abstract discharged
// with two service rows at the end of each.
QByteArray visitMessage(int i)
{
    QByteArray m = newChartAdmission(i / 3);
    if (i % 3 != 0) // transferred to W2, and discharged from there
        m.replace("W1^101^A^GENHOSP", "W2^204^B^GENHOSP");
    switch (i % 3) {
    case 1:
        m.replace("ADT^A01", "ADT^A02").replace("EVN|A01", "EVN|A02");
        break;
    case 2:
        m.replace("ADT^A01", "ADT^A03").replace("EVN|A01", "EVN|A03");
        m.replace("||20261212091500\r", "||20261212091500|20261215103000\r");
        break;
    default:
        break;
    }
    return m;
}

const QString DischargedVisits =
    QStringLiteral("select count(*) from AB_abstract a where InstitutionNumber = 1001 and "
                   "DischargeDate is not null and (select count(*) from AB_PatientService s "
                   "where s.AbstractID = a.AbstractID) = 2");

void BM_EndToEndVisit(benchmark::State& state)
{
    runEndToEnd(state, visitMessage, DischargedVisits, nullptr, 3);
    state.counters["visits_per_s"] =
        benchmark::Counter(double(state.iterations() / 3), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_EndToEndAdmission)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EndToEndAdmissionPostgreSQL)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EndToEndContinuingCareAdmission)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EndToEndVisit)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
