// The interface on a PostgreSQL server of the test's own: a server
// restarted between two messages costs the next message a new login and
// nothing else; a message that finds the server down is not acknowledged
// and the service ends with exit status 1, so that its sender sends it
// again once the service manager has restarted the interface.

#include "common/DatabaseSetup.h"
#include "db/Connection.h"
#include "db/Sql.h"
#include "db/vdb.h"
#include "refdb/ReferenceSchema.h"
#include "support/ProgrammeMessage.h"
#include "support/ServiceProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/types.h>

using namespace ovhl7;

namespace ovhl7::test {
namespace {

const QString Script = QStringLiteral(OVHL7_SOURCE_DIR "/scripts/pg-test-server.sh");

QByteArray runScript(const QStringList& args)
{
    QProcess p;
    p.start("bash", QStringList{Script} << args);
    if (!p.waitForFinished(120000))
        return {};
    return p.readAllStandardOutput();
}

// A PostgreSQL server in a folder of its own, removed at the end.
class PrivateServer
{
  public:
    PrivateServer()
    {
        const QString out = QString::fromUtf8(runScript({"start"}));
        const auto m =
            QRegularExpression("OVHL7_TEST_PGPORT=(\\d+) OVHL7_TEST_PGDIR=(\\S+)").match(out);
        if (m.hasMatch()) {
            port = m.captured(1).toInt();
            dir = m.captured(2);
        }
    }
    ~PrivateServer()
    {
        if (!dir.isEmpty())
            runScript({"stop", dir});
    }
    bool running() const { return port != 0; }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(port); }

    int port = 0;
    QString dir;
};

QList<QByteArray> one(const char* control, const char* chart)
{
    ProgrammeMessage m{"A01", "GENLTC", chart, "202612010900"};
    m.control = control;
    return {m.text().toLatin1() + '\r'};
}

// The reference database "orvane" on the server; settings that reach it.
vdb makeDatabase(const PrivateServer& server)
{
    vdb v;
    v.setBackend(Backend::PostgreSQL);
    v.setServer(server.address());
    v.setUserName(DatabaseLogin);
    v.setPasswd(DatabasePassword);
    v.setDataBase("postgres");
    {
        Connection admin;
        EXPECT_TRUE(v.Connected(admin)) << v.lastError().toStdString();
        sqlExecute(admin, "create database orvane");
    }
    v.setDataBase("orvane");
    Connection c;
    EXPECT_TRUE(v.Connected(c)) << v.lastError().toStdString();
    referenceSchema().create(c);
    return v;
}

TEST(ServerRestartTest, RestartCostsANewLoginAndADownServerStopsTheService)
{
    PrivateServer server;
    if (!server.running())
        GTEST_SKIP() << "no PostgreSQL server programs";

    vdb v = makeDatabase(server);
    Connection c;
    ServiceProcess service;
    ASSERT_EQ(service.start(QStringLiteral("Provider=PostgreSQL\r\nSQLServer=%1\r\n"
                                           "Database1=orvane\r\nQuote=Y\r\n")
                                .arg(server.address())),
              "");
    QTemporaryDir work;
    SendResult r = sendWithHl7send(service.port(), one("FIRST", "K1"), true, work.path());
    ASSERT_EQ(r.acks.size(), 1) << r.error.toStdString();
    EXPECT_TRUE(r.acks[0].contains("|AA|FIRST"));

    runScript({"restart", server.dir});
    r = sendWithHl7send(service.port(), one("SECOND", "K2"), true, work.path());
    ASSERT_EQ(r.acks.size(), 1) << r.error.toStdString() << service.screen().toStdString();
    EXPECT_TRUE(r.acks[0].contains("|AA|SECOND"));
    ASSERT_TRUE(v.Connected(c)) << v.lastError().toStdString();
    EXPECT_EQ(
        sqlScalar(c, "select count(*) from CC_Admission where ChartNumber in ('K1', 'K2')").toInt(),
        2);
    c.close();

    runScript({"halt", server.dir});
    r = sendWithHl7send(service.port(), one("THIRD", "K3"), true, work.path());
    EXPECT_TRUE(r.acks.isEmpty()) << r.acks.value(0).toStdString();
    EXPECT_EQ(service.waitForExit(20000), 1) << service.screen().toStdString();
    EXPECT_TRUE(service.dailyLog().contains("HL7 will terminate."));
}

// A server that keeps the connection but no longer answers (its session
// process stopped): the message waits DatabaseTimeout seconds, is not
// acknowledged, and the service ends with exit status 1 and the reason in
// the error file.
TEST(ServerRestartTest, ServerThatStopsAnsweringEndsTheServiceWithItsReason)
{
    PrivateServer server;
    if (!server.running())
        GTEST_SKIP() << "no PostgreSQL server programs";
    vdb v = makeDatabase(server);

    ServiceProcess service;
    ASSERT_EQ(service.start(QStringLiteral("Provider=PostgreSQL\r\nSQLServer=%1\r\n"
                                           "Database1=orvane\r\nQuote=Y\r\nDatabaseTimeout=3\r\n")
                                .arg(server.address())),
              "");
    QTemporaryDir work;
    SendResult r = sendWithHl7send(service.port(), one("FIRST", "K1"), true, work.path());
    ASSERT_EQ(r.acks.size(), 1) << r.error.toStdString();

    // The session the service keeps for its next message.
    Connection c;
    ASSERT_TRUE(v.Connected(c)) << v.lastError().toStdString();
    const QVariant session = sqlScalar(c, "select pid from pg_stat_activity where "
                                          "application_name = 'OVHL7' and pid <> pg_backend_pid() "
                                          "and datname = 'orvane'");
    ASSERT_FALSE(session.isNull());
    const pid_t pid = pid_t(session.toInt());
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    r = sendWithHl7send(service.port(), one("SECOND", "K2"), true, work.path());
    ::kill(pid, SIGCONT);
    EXPECT_TRUE(r.acks.isEmpty()) << r.acks.value(0).toStdString();
    EXPECT_EQ(service.waitForExit(20000), 1) << service.screen().toStdString();
    const QDir logs(service.path("LogData"));
    QByteArray errors;
    for (const QString& name : logs.entryList({"Error*.LOG"})) {
        QFile f(logs.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            errors += f.readAll();
    }
    EXPECT_TRUE(errors.contains("The database did not answer within 3 seconds")) << errors.data();
    EXPECT_TRUE(service.dailyLog().contains("HL7 will terminate."));
}

} // namespace
} // namespace ovhl7::test
