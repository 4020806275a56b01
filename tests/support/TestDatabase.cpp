/*
 * Gives each test a database of its own. SQLite uses a file in a temporary folder; the other
 * backends use a newly created PostgreSQL database on the server named in the environment, dropped
 * again by the destructor. The constructor builds a unique name, creates the server database when
 * needed, and connects through settings(). For non-SQLite backends it then runs the schema's
 * create and prepare. Failures are kept in problem_ rather than thrown, and unconfigured_ marks
 * the case where no server was named.
 */
#include "TestDatabase.h"

#include "common/BackendChoice.h"
#include "common/DatabaseSetup.h"
#include "db/OvError.h"
#include "db/Sql.h"
#include "db/vdb.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QRandomGenerator>

namespace ovhl7::test {

namespace {

// Runs one statement as the test role on the server's maintenance database.
// The statement texts are our own (database names we generated).
QString adminExec(const QString& host, int port, const QString& sql)
{
    // Uses the "postgres" maintenance database because a database cannot be created or dropped
    // from a session inside it; the result is empty on success.
    vdb v;
    v.setBackend(Backend::PostgreSQL);
    v.setServer(host + QLatin1Char(':') + QString::number(port));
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

} // namespace

QString postgresTestServer()
{
    const QString host = qEnvironmentVariable("OVHL7_TEST_PGHOST");
    if (host.isEmpty())
        return {};
    // OVHL7_TEST_PGHOST=db with no port set gives "db:5432".
    const QString port = qEnvironmentVariable("OVHL7_TEST_PGPORT", QStringLiteral("5432"));
    return host + QLatin1Char(':') + port;
}

std::string backendParamName(const ::testing::TestParamInfo<Backend>& info)
{
    // SqlServer gets a fixed name; the other backends take backendName.
    return info.param == Backend::SqlServer ? "SqlServer" : backendName(info.param).toStdString();
}

TestDatabase::TestDatabase(Backend backend, EmbeddedSchema schema)
    : backend_(backend), schema_(std::move(schema)), connection_(std::make_unique<Connection>())
{
    static QAtomicInteger<quint64> counter;
    // Process id, a process-wide counter and 32 random bits as 8 lower-case hex digits, e.g.
    // "ovhl7_t_4242_2_00001a2b"; only lower-case letters, digits and underscores, so it can be
    // spliced into the SQL unquoted.
    name_ = QStringLiteral("ovhl7_t_%1_%2_%3")
                .arg(QCoreApplication::applicationPid())
                .arg(counter.fetchAndAddRelaxed(1))
                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));

    // SqlServer goes this way too, since it uses a PostgreSQL database reached over ODBC.
    if (backend_ != Backend::SQLite) {
        createPostgres();
        if (!problem_.isEmpty())
            return;
    } else if (!home_.isValid()) {
        problem_ = QStringLiteral("no temporary folder for the SQLite file");
        return;
    }

    vdb v = settings();
    if (!v.Connected(*connection_)) {
        problem_ = QStringLiteral("cannot open the test database %1: %2").arg(name_, v.lastError());
        return;
    }
    // SQLite made the schema on opening the new file; PostgreSQL databases
    // are created empty, as a site would create them, and filled here.
    if (backend_ != Backend::SQLite && schema_.create) {
        try {
            schema_.create(*connection_);
            // prepare runs only after create has succeeded.
            if (schema_.prepare)
                schema_.prepare(*connection_);
        } catch (const OvError& e) {
            problem_ =
                QStringLiteral("cannot create the schema in %1: %2").arg(name_, e.description());
        }
    }
}

void TestDatabase::createPostgres()
{
    const QString server = postgresTestServer();
    if (server.isEmpty()) {
        unconfigured_ = true;
        problem_ = QStringLiteral("no PostgreSQL server for tests: set OVHL7_TEST_PGHOST and "
                                  "OVHL7_TEST_PGPORT (role MYB1104UB0, may CREATE DATABASE)");
        return;
    }
    // Splits at the last colon: "db:5432" gives host "db" and port 5432.
    host_ = server.section(QLatin1Char(':'), 0, -2);
    port_ = server.section(QLatin1Char(':'), -1).toInt();
    const QString problem = adminExec(host_, port_, QStringLiteral("create database ") + name_);
    if (!problem.isEmpty()) {
        problem_ = QStringLiteral("cannot create a test database on %1: %2").arg(server, problem);
        return;
    }
    // Set only after the create succeeded, so the destructor drops only databases this object
    // made.
    created_ = true;
}

TestDatabase::~TestDatabase()
{
    // The connection closes before the drop; "with (force)" also ends any other sessions, and a
    // failed drop is ignored.
    connection_.reset();
    if (created_)
        adminExec(host_, port_,
                  QStringLiteral("drop database if exists %1 with (force)").arg(name_));
}

vdb TestDatabase::settings() const
{
    vdb v;
    v.setUserName(DatabaseLogin);
    v.setPasswd(DatabasePassword);
    // SQLite has a fixed database name and no server; the per-test home folder keeps the files
    // apart.
    v.setDataBase(backend_ == Backend::SQLite ? QStringLiteral("OVHL7TEST") : name_);
    v.setServer(backend_ == Backend::SQLite ? QString()
                                            : host_ + QLatin1Char(':') + QString::number(port_));
    v.setBackend(backend_);
    v.setOdbcDriver(OdbcTestDriver);
    v.setHome(home_.path());
    v.setSchema(schema_);
    return v;
}

void TestDatabase::useAsDatabase1(Settings& settings) const
{
    // Provider is always PostgreSQL, whatever backend_ is.
    settings.Provider = QStringLiteral("PostgreSQL");
    settings.SQLServer = this->settings().Server();
    settings.Database1 = name_;
}

QString TestDatabase::home() const
{
    return home_.path();
}

} // namespace ovhl7::test

namespace ovhl7 {
void PrintTo(Backend backend, std::ostream* os)
{
    *os << backendName(backend).toStdString();
}
} // namespace ovhl7
