#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <ostream>

namespace ovhl7::test {

// The ovhl7 program in service mode, as a site runs it, in a temporary
// program folder of its own and on a free loopback port:
//
//   ServiceProcess service;
//   ASSERT_EQ(service.start("Database1=ORVANE\r\nQuote=Y\r\n"), "");
//   ... send to service.port() ...
//   EXPECT_TRUE(service.stop());
//   service.dailyLog(), service.databaseFile("ORVANE")
//
// The screen log goes to a file (service.out): a pipe nobody reads would
// fill up and stop the program.
class ServiceProcess
{
  public:
    ServiceProcess() = default;
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    // Writes OVHL7.INI with section [HL7], the given lines (CR LF ended) and
    // a free Port, starts the program and waits until it listens. Returns
    // what went wrong, or an empty text.
    QString start(const QString& iniLines);

    bool running() const { return process_.state() == QProcess::Running; }

    // The environment the program starts with (default: the test's own).
    void setEnvironment(const QProcessEnvironment& env) { process_.setProcessEnvironment(env); }

    // Ends the program as a service manager does (SIGTERM) and waits for it;
    // true when it ended by itself with exit code 0.
    bool stop();
    // Waits for the program to end by itself: its exit code, or -1 when it
    // did not end in time or crashed.
    int waitForExit(int timeoutMs);

    quint16 port() const { return port_; }
    // Resident memory of the program now, in bytes (0 when not running).
    qint64 residentBytes() const;
    QString home() const { return dir_.path(); }
    QString path(const QString& relative) const;
    QString databaseFile(const QString& database) const { return path(database + ".sqlite"); }

    // The activity log files (LogData/OVHL7_*.LOG) one after the other in
    // date order, so that a run across midnight reads as one.
    QByteArray dailyLog() const;
    // What the program printed (its screen log).
    QByteArray screen() const;

    // Waits until the log holds text at least `count` times.
    bool waitForLog(const QByteArray& text, qsizetype count = 1, int timeoutMs = 10000) const;

  private:
    QTemporaryDir dir_;
    QProcess process_;
    quint16 port_ = 0;
};

// What a sender program got back.
struct SendResult
{
    QString error;          // empty when the program ran and ended with 0
    QList<QByteArray> acks; // without framing, segments ended by CR
};

// hl7send run with these arguments to its end: its exit code (-1 when it
// crashed or did not end within a minute) and everything it printed.
struct SenderRun
{
    int exitCode = -1;
    QByteArray out;
};
SenderRun hl7send(const QStringList& args);

// Sends the messages over one connection with hl7send (framed, or with
// --no-frame) and collects the acknowledgements it prints.
SendResult sendWithHl7send(quint16 port, const QList<QByteArray>& messages, bool framed,
                           const QString& workDir);

// Sends the messages over one connection with python-hl7's mllp_send;
// every answer must come back framed.
SendResult sendWithMllpSend(quint16 port, const QList<QByteArray>& messages,
                            const QString& workDir);

// mllp_send's path, empty when python3-hl7 is not installed.
QString mllpSendProgram();

// The senders the end-to-end tests use; mllp_send always frames.
enum class Sender
{
    Hl7sendFramed,
    Hl7sendUnframed,
    MllpSend,
};

inline bool framed(Sender s)
{
    return s != Sender::Hl7sendUnframed;
}

// Sends with the sender, over one connection.
SendResult sendWith(Sender sender, quint16 port, const QList<QByteArray>& messages,
                    const QString& workDir);

// Names test instances after the sender.
const char* senderName(Sender sender);
void PrintTo(Sender sender, std::ostream* os);

quint16 freePort();

} // namespace ovhl7::test
