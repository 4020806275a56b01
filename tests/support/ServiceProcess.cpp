/*
 * Drives the ovhl7 program in service mode, and the outside sender programs, for end-to-end tests.
 * ServiceProcess::start writes OVHL7.INI into its temporary folder and launches the program with
 * its output sent to service.out. It then polls that file until the caption names the port. stop,
 * waitForExit and the log readers work on that same process and folder. Senders are run to their
 * end through runSender or hl7send: their input is written to a file in workDir, and their printed
 * output is split back into acknowledgements. sendWith chooses the sender from the Sender value.
 */
#include "ServiceProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>

namespace ovhl7::test {

namespace {

// A file that cannot be opened reads as empty, so a log not yet written counts as holding nothing.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only when every byte was written.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Runs a sender to its end; its standard output, or what went wrong.
QString runSender(const QString& program, const QStringList& args, QByteArray& out)
{
    // Waits 10 s for a start and 2 min for an end; a program that overruns is killed and reaped
    // before returning.
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return program + ": " + p.errorString();
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return program + ": did not end";
    }
    // Standard output is kept even when the exit is reported as a failure; standard error is read
    // separately because the channels are not merged.
    out = p.readAllStandardOutput();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return program + QStringLiteral(" ended with %1: ").arg(p.exitCode()) +
               QString::fromLocal8Bit(p.readAllStandardError());
    return {};
}

} // namespace

// Port 0 lets the system pick a free port; the probe closes when it goes out of scope, so the
// number comes back unbound.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A program still running is killed and waited for up to 10 s before the members, the temporary
// folder among them, are destroyed.
ServiceProcess::~ServiceProcess()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(10000);
    }
}

QString ServiceProcess::path(const QString& relative) const
{
    return QDir(dir_.path()).filePath(relative);
}

QString ServiceProcess::start(const QString& iniLines)
{
    if (!dir_.isValid())
        return QStringLiteral("no temporary program folder");
    // The Port line goes after the caller's lines, so those must end in CR LF;
    // "Database1=ORVANE\r\n" with port 40123 gives "[HL7]\r\nDatabase1=ORVANE\r\nPort=40123\r\n".
    port_ = freePort();
    const QString ini =
        QStringLiteral("[HL7]\r\n") + iniLines + QStringLiteral("Port=%1\r\n").arg(port_);
    if (!writeFile(path("OVHL7.INI"), ini.toLatin1()))
        return QStringLiteral("cannot write OVHL7.INI");

    process_.setProgram(QStringLiteral(OVHL7_BINARY_DIR "/ovhl7"));
    // --home points the program at the temporary folder, where it finds the INI just written.
    process_.setArguments({"--service", "--home", dir_.path()});
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.setStandardOutputFile(path("service.out"));
    process_.start();
    if (!process_.waitForStarted(10000))
        return QStringLiteral("ovhl7 did not start: ") + process_.errorString();
    // Listening once the caption names the port.
    const QByteArray caption = "Port: " + QByteArray::number(port_);
    // Polls the screen log every 20 ms for up to 20 s, and gives up early when the program has
    // already ended; the text printed so far goes into the message.
    const QDeadlineTimer deadline(20000);
    while (!screen().contains(caption)) {
        if (process_.state() == QProcess::NotRunning || deadline.hasExpired())
            return QStringLiteral("ovhl7 is not listening: ") + QString::fromUtf8(screen());
        QThread::msleep(20);
    }
    return {};
}

bool ServiceProcess::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return false;
    // On Unix terminate sends SIGTERM; false when nothing runs, when it takes over 10 s, or when
    // it crashes or exits non-zero.
    process_.terminate();
    if (!process_.waitForFinished(10000))
        return false;
    return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
}

int ServiceProcess::waitForExit(int timeoutMs)
{
    // A program that has already ended is not waited for; its recorded status is returned.
    if (process_.state() != QProcess::NotRunning && !process_.waitForFinished(timeoutMs))
        return -1;
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

// VmRSS is given in kB: "VmRSS:   20480 kB" gives 20480 * 1024 = 20971520. When not running,
// processId is 0, no such file is read, and the result is 0.
qint64 ServiceProcess::residentBytes() const
{
    const QByteArray status =
        fileBytes(QStringLiteral("/proc/%1/status").arg(process_.processId()));
    for (const QByteArray& line : status.split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
}

QByteArray ServiceProcess::dailyLog() const
{
    const QDir logs(path("LogData"));
    QByteArray all;
    // Files are joined in name order.
    for (const QString& f :
         logs.entryList({QStringLiteral("OVHL7_*.LOG")}, QDir::Files, QDir::Name))
        all += fileBytes(logs.filePath(f));
    return all;
}

QByteArray ServiceProcess::screen() const
{
    return fileBytes(path("service.out"));
}

bool ServiceProcess::waitForLog(const QByteArray& text, qsizetype count, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    // Rereads and counts over all log files on every 10 ms poll.
    while (dailyLog().count(text) < count) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

// Both channels are merged into out; past 60 s, or after a crash, exitCode stays -1 (on time-out
// out stays empty).
SenderRun hl7send(const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(OVHL7_BINARY_DIR "/hl7send"), args);
    SenderRun r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAll();
    return r;
}

SendResult sendWithHl7send(quint16 port, const QList<QByteArray>& messages, bool framed,
                           const QString& workDir)
{
    SendResult r;
    const QString input = QDir(workDir).filePath("hl7send.in");
    // All messages go back to back into one file, passed as the last argument.
    if (!writeFile(input, messages.join()))
        return {QStringLiteral("cannot write ") + input, {}};
    QStringList args = {"--port", QString::number(port), "--timeout", "10"};
    if (!framed)
        args << "--no-frame";
    QByteArray out;
    // Acknowledgements are still parsed from whatever was printed, even when error is set.
    r.error = runSender(QStringLiteral(OVHL7_BINARY_DIR "/hl7send"), args << input, out);
    // One segment a line; each acknowledgement begins with its MSH.
    for (const QByteArray& line : out.split('\n')) {
        // Lines "MSH|..", "MSA|AA|CTRL", "" give one ack "MSH|..\rMSA|AA|CTRL\r"; lines before the
        // first MSH are dropped.
        if (line.startsWith("MSH"))
            r.acks.append(line + '\r');
        else if (!line.isEmpty() && !r.acks.isEmpty())
            r.acks.last() += line + '\r';
    }
    return r;
}

QString mllpSendProgram()
{
    return QStandardPaths::findExecutable("mllp_send");
}

SendResult sendWithMllpSend(quint16 port, const QList<QByteArray>& messages, const QString& workDir)
{
    SendResult r;
    const QString program = mllpSendProgram();
    if (program.isEmpty())
        return {QStringLiteral("python3-hl7 (mllp_send) is not installed"), {}};
    // mllp_send takes a framed stream and sends message after message over
    // one connection, waiting for each answer.
    QByteArray stream;
    for (const QByteArray& m : messages)
        stream += '\x0b' + m + "\x1c\r";
    const QString input = QDir(workDir).filePath("mllp_send.in");
    if (!writeFile(input, stream))
        return {QStringLiteral("cannot write ") + input, {}};
    QByteArray out;
    // It has no time-out of its own.
    r.error = runSender(
        "timeout", {"60", program, "--port", QString::number(port), "-f", input, "127.0.0.1"}, out);
    // Each answer as received, followed by a line feed.
    for (const QByteArray& a : out.split('\n')) {
        if (a.isEmpty())
            continue;
        // "\x0bMSH|..\r\x1c\r" keeps "MSH|..\r": mid drops the leading byte and the trailing 0x1C
        // CR.
        if (!a.startsWith('\x0b') || !a.endsWith("\x1c\r")) {
            r.error += QStringLiteral("unframed answer: ") + QString::fromLatin1(a);
            continue;
        }
        r.acks.append(a.mid(1, a.size() - 3));
    }
    return r;
}

SendResult sendWith(Sender sender, quint16 port, const QList<QByteArray>& messages,
                    const QString& workDir)
{
    if (sender == Sender::MllpSend)
        return sendWithMllpSend(port, messages, workDir);
    // Both hl7send variants share one function; only Hl7sendFramed frames.
    return sendWithHl7send(port, messages, sender == Sender::Hl7sendFramed, workDir);
}

const char* senderName(Sender sender)
{
    switch (sender) {
    case Sender::Hl7sendFramed:
        return "Hl7sendFramed";
    case Sender::Hl7sendUnframed:
        return "Hl7sendUnframed";
    case Sender::MllpSend:
        return "MllpSend";
    }
    // Reached only for a value outside the enum.
    return "?";
}

void PrintTo(Sender sender, std::ostream* os)
{
    *os << senderName(sender);
}

} // namespace ovhl7::test
