// Throughput of the database layer: stored-procedure calls per second and
// import rows written per second, on SQLite and, when OVHL7_TEST_PGHOST and
// OVHL7_TEST_PGPORT name a server (role MYB1104UB0, may CREATE DATABASE), on
// PostgreSQL.
//
//   ovhl7_bench --benchmark_filter=Database

#include "PostgresServer.h"
#include "common/DatabaseSetup.h"
#include "common/ImportTable.h"
#include "db/Command.h"
#include "db/Connection.h"
#include "db/OvError.h"
#include "db/Procedure.h"
#include "db/Sql.h"
#include "db/vdb.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace ovhl7;

namespace {

// Picks an auto-incrementing integer key in each backend's own syntax, so the same create
// statements work on both backends.
QString keyColumn(Backend b)
{
    return b == Backend::PostgreSQL ? QStringLiteral("id serial primary key")
                                    : QStringLiteral("id integer primary key autoincrement");
}

// Creates both tables, then seeds message_log with 1000 rows whose ChartNumber runs from 100000 to
// 100999. The procedure benchmark addresses ids 1 to 1000, so it relies on this seeding leaving at
// least 1000 rows, numbered from 1 by the key column.
void createSchema(Connection& c)
{
    sqlExecute(c, QStringLiteral("create table hl7_tempimport (%1, segmentid varchar(10) not null, "
                                 "Sequence integer, Sub_Sequence integer, Tri_Sequence integer, "
                                 "Occurrence integer, Data varchar(4000))")
                      .arg(keyColumn(c.backend())));
    sqlExecute(c, QStringLiteral("create table message_log (%1, TransTime varchar(22), "
                                 "HL7Event varchar(10), ChartNumber varchar(10), Notes "
                                 "varchar(900), ProcessFlag varchar(30))")
                      .arg(keyColumn(c.backend())));
    // For example, i = 0 inserts chart "100000" as id 1, and i = 999 inserts chart "100999" as id
    // 1000.
    for (int i = 0; i < 1000; ++i)
        sqlExecute(c,
                   QStringLiteral("insert into message_log (TransTime, HL7Event, ChartNumber) "
                                  "values (?, ?, ?)"),
                   {QStringLiteral("2026/12/12 09:30:05"), QStringLiteral("A01"),
                    QString::number(100000 + i)});
}

// Two procedures shaped like the interface's log calls: one reads a row by
// key into outputs, one changes a row by key.
ProcedureRegistry makeProcedures()
{
    ProcedureRegistry r;
    // Input 0 is the key, and outputs 1 and 2 receive ChartNumber and HL7Event. A key with no row
    // leaves both outputs unset instead of raising an error.
    r.add(QStringLiteral("Bench_GetChart"), [](ProcedureCall& call) {
        const ResultSet rs =
            sqlSelect(call.connection,
                      QStringLiteral("select ChartNumber, HL7Event from message_log where id = ?"),
                      {call.in(0)});
        if (!rs.rows.isEmpty()) {
            call.out(1, rs.rows[0][0]);
            call.out(2, rs.rows[0][1]);
        }
    });
    // Inputs are 0 = key, 1 = flag and 2 = notes. They are passed in the order of the
    // placeholders, where the key comes last.
    r.add(QStringLiteral("Bench_LogProcessed"), [](ProcedureCall& call) {
        sqlExecute(call.connection,
                   QStringLiteral("update message_log set ProcessFlag = ?, Notes = ? where id = ?"),
                   {call.in(1), call.in(2), call.in(0)});
    });
    return r;
}

// The registry is built on the first call and then shared by every BenchDatabase. A pointer to it
// is stored in each schema, so it must outlive them all.
const ProcedureRegistry& procedures()
{
    static const ProcedureRegistry registry = makeProcedures();
    return registry;
}

// A fresh database with the bench schema on one backend, removed afterwards.
class BenchDatabase
{
  public:
    // On any failure the constructor stores a message in problem_ and returns early, leaving
    // connection unopened. Callers must check problem() before using connection.
    explicit BenchDatabase(Backend backend) : backend_(backend)
    {
        EmbeddedSchema schema;
        schema.create = &createSchema;
        schema.hasSchema = [](Connection& c) {
            // The table name is compared without regard to case.
            return c.tables().contains(QStringLiteral("message_log"), Qt::CaseInsensitive);
        };
        schema.procedures = &procedures();
        vdb v;
        v.setBackend(backend);
        v.setSchema(schema);
        v.setUserName(DatabaseLogin);
        v.setPasswd(DatabasePassword);
        if (backend == Backend::SQLite) {
            // The SQLite database lives in the temporary home_ directory, which is removed
            // together with this object.
            v.setHome(home_.path());
            v.setDataBase(QStringLiteral("Bench"));
        } else {
            // Without a configured server, the PostgreSQL cases are skipped instead of failing.
            if (!server_.configured()) {
                problem_ = "OVHL7_TEST_PGHOST/OVHL7_TEST_PGPORT not set";
                return;
            }
            name_ = bench::PostgresServer::freshName("ovhl7_bench");
            // adminExec's result is treated as empty on success and as the error text otherwise.
            const QString p = server_.adminExec(QStringLiteral("create database ") + name_);
            if (!p.isEmpty()) {
                problem_ = p.toStdString();
                return;
            }
            // This is set only after the create succeeded, so the destructor drops only a database
            // this object made.
            created_ = true;
            v.setServer(server_.address());
            v.setDataBase(name_);
        }
        if (!v.Connected(connection)) {
            problem_ = v.lastError().toStdString();
            return;
        }
        // Tables are created directly only on PostgreSQL; the SQLite database gets nothing here
        // beyond the schema set on vdb.
        if (backend == Backend::PostgreSQL)
            createSchema(connection);
    }
    ~BenchDatabase()
    {
        // connection is declared before home_, so it is destroyed after home_. This explicit close
        // releases the database before its directory and the server database go away. "with
        // (force)" ends any other sessions still attached to the database.
        connection.close();
        if (created_)
            server_.adminExec(QStringLiteral("drop database if exists %1 with (force)").arg(name_));
    }

    const std::string& problem() const { return problem_; }
    Connection connection;

  private:
    Backend backend_;
    QTemporaryDir home_;
    // The server is read from the environment for every instance, including SQLite ones, where it
    // stays unused.
    bench::PostgresServer server_ = bench::PostgresServer::fromEnvironment();
    QString name_;
    bool created_ = false;
    std::string problem_;
};

Backend backendOf(const benchmark::State& state)
{
    // range(0) selects the backend: 0 is SQLite, and any other value is PostgreSQL.
    return state.range(0) == 0 ? Backend::SQLite : Backend::PostgreSQL;
}

// One stored-procedure call per iteration through Command, as every wrapper
// makes it: state.range(1) = 0 reads a row by key into outputs, 1 changes a
// row by key (a commit, so on PostgreSQL a flush of its log).
void BM_DatabaseProcedureCalls(benchmark::State& state)
{
    // Each run of the function builds and tears down its own database outside the timed loop.
    BenchDatabase db(backendOf(state));
    if (!db.problem().empty()) {
        state.SkipWithError(db.problem().c_str());
        return;
    }
    const bool writes = state.range(1) != 0;
    qint64 calls = 0;
    try {
        for (auto _ : state) {
            // The id cycles over the seeded rows: call 0 uses id 1, call 999 uses id 1000, and
            // call 1000 uses id 1 again.
            const int id = 1 + int(calls % 1000);
            if (!writes) {
                // The Command is built anew in every iteration, so setting up its parameters is
                // part of the measured time.
                Command cmd(db.connection, QStringLiteral("Bench_GetChart"));
                // Parameter positions 0, 1 and 2 match call.in(0), call.out(1) and call.out(2) in
                // Bench_GetChart, so text(1) is the chart number.
                cmd.append(QStringLiteral("ID"), ParamType::Integer, ParamDirection::Input, 4, id)
                    .append(QStringLiteral("Chart"), ParamType::VarChar, ParamDirection::Output, 10)
                    .append(QStringLiteral("Event"), ParamType::VarChar, ParamDirection::Output,
                            10);
                cmd.execute();
                benchmark::DoNotOptimize(cmd.text(1));
            } else {
                Command cmd(db.connection, QStringLiteral("Bench_LogProcessed"));
                // Positions 0, 1 and 2 (key, flag, notes) match in(0), in(1) and in(2) of
                // Bench_LogProcessed.
                cmd.append(QStringLiteral("LogID"), ParamType::VarChar, ParamDirection::Input, 20,
                           id)
                    .append(QStringLiteral("ProcessFlag"), ParamType::VarChar,
                            ParamDirection::Input, 30, QStringLiteral("Processed"))
                    .append(QStringLiteral("HL7Notes"), ParamType::VarChar, ParamDirection::Input,
                            900, QStringLiteral("Notes of the message"));
                cmd.execute();
            }
            // Only calls that completed are counted; an exception leaves the loop before this
            // line.
            ++calls;
        }
    } catch (const OvError& e) {
        // An OvError from any call ends the case as skipped, with no rate counter.
        state.SkipWithError(e.what());
        return;
    }
    // kIsRate divides the count by the elapsed time. With UseRealTime that time is wall-clock,
    // which gives calls per second.
    state.counters["calls/s"] = benchmark::Counter(double(calls), benchmark::Counter::kIsRate);
}
// Each pair is {postgres, writes}, covering all four combinations.
BENCHMARK(BM_DatabaseProcedureCalls)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->ArgNames({"postgres", "writes"})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// One message's import rows per iteration (state.range(1) rows, one
// transaction), the table emptied between messages as HL7_ClearImport does.
void BM_DatabaseImportRows(benchmark::State& state)
{
    BenchDatabase db(backendOf(state));
    if (!db.problem().empty()) {
        state.SkipWithError(db.problem().c_str());
        return;
    }
    const int perMessage = int(state.range(1));
    QVector<ImportRow> rows;
    rows.reserve(perMessage);
    const char* segments[] = {"MSH", "EVN", "PID", "PV1", "PV2", "DG1", "PR1", "OBX"};
    // The fields are derived from i. For example, i = 45 gives 1 + 45/40 = 2, segment index 45 % 8
    // = 5 ("DG1"), 1 + 45 % 30 = 16, the text "Value 45 …", and 1 + 45 % 5 = 1.
    for (int i = 0; i < perMessage; ++i)
        rows.append({qint16(1 + i / 40), QString::fromLatin1(segments[i % 8]), qint16(1 + i % 30),
                     QStringLiteral("Value %1 of the message^with^components").arg(i),
                     qint16(1 + i % 5), 0});
    qint64 written = 0;
    try {
        for (auto _ : state) {
            // The table is emptied with the timer paused, so only the writing of rows is measured.
            state.PauseTiming();
            sqlExecute(db.connection, QStringLiteral("delete from hl7_tempimport"));
            state.ResumeTiming();
            writeImportRows(db.connection, rows, {});
            // written counts rows, not messages, so the counter reports rows per second.
            written += rows.size();
        }
    } catch (const OvError& e) {
        state.SkipWithError(e.what());
        return;
    }
    state.counters["rows/s"] = benchmark::Counter(double(written), benchmark::Counter::kIsRate);
}
// Both cases write 300 rows per message, one on SQLite and one on PostgreSQL.
BENCHMARK(BM_DatabaseImportRows)
    ->Args({0, 300})
    ->Args({1, 300})
    ->ArgNames({"postgres", "rows"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
