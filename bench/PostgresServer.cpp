/*
 * Reads the benchmarks' PostgreSQL server from the environment and runs single admin statements on
 * it. adminExec opens a new connection on each call and returns any failure as text instead of
 * throwing. freshName builds database names that do not clash between runs.
 */
#include "PostgresServer.h"

#include "common/DatabaseSetup.h"
#include "db/Connection.h"
#include "db/OvError.h"
#include "db/Sql.h"
#include "db/vdb.h"

#include <QCoreApplication>
#include <QRandomGenerator>

namespace ovhl7::bench {

PostgresServer PostgresServer::fromEnvironment()
{
    // qEnvironmentVariableIntValue gives 0 when the port is unset or not a number, and
    // configured() then treats the server as not set.
    return {qEnvironmentVariable("OVHL7_TEST_PGHOST"),
            qEnvironmentVariableIntValue("OVHL7_TEST_PGPORT")};
}

QString PostgresServer::adminExec(const QString& sql) const
{
    vdb v;
    v.setBackend(Backend::PostgreSQL);
    v.setServer(address());
    v.setDataBase(QStringLiteral("postgres"));
    v.setUserName(DatabaseLogin);
    v.setPasswd(DatabasePassword);
    Connection c;
    if (!v.Connected(c))
        return v.lastError();
    try {
        sqlExecute(c, sql);
    } catch (const OvError& e) {
        return e.description();
    }
    return {};
}

QString PostgresServer::freshName(const char* prefix)
{
    // The random part is padded to 8 hex digits, so prefix "bench", pid 4242 and value 0xab give
    // "bench_4242_000000ab".
    return QStringLiteral("%1_%2_%3")
        .arg(QString::fromLatin1(prefix))
        .arg(QCoreApplication::applicationPid())
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

} // namespace ovhl7::bench
