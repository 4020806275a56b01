// hl7send: sends files of HL7 messages to an interface and prints each
// acknowledgement, one segment per line. Exits non-zero when a file cannot be
// read, the connection fails, or an acknowledgement does not come in time.

#include "host/MllpClient.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <cstdio>

using namespace ovhl7;

namespace {

void printAcknowledgement(const QByteArray& ack)
{
    for (const QByteArray& segment : ack.split('\r')) {
        if (segment.isEmpty())
            continue;
        std::fwrite(segment.constData(), 1, size_t(segment.size()), stdout);
        std::fputc('\n', stdout);
    }
    std::fflush(stdout);
}

void fail(const QString& text)
{
    std::fprintf(stderr, "hl7send: %s\n", qPrintable(text));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("hl7send"));
    QCoreApplication::setApplicationVersion(QStringLiteral(OVHL7_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Sends the HL7 messages of the files to host:port, one at a time, and prints each "
        "acknowledgement. Segments may end with CR, LF or CR LF; a file may hold several "
        "messages, each beginning with a line that begins with MSH."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption hostOption(QStringLiteral("host"),
                                        QStringLiteral("Host to send to (default 127.0.0.1)."),
                                        QStringLiteral("HOST"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to send to (default 2020)."),
                                        QStringLiteral("PORT"), QStringLiteral("2020"));
    const QCommandLineOption noFrameOption(
        QStringLiteral("no-frame"),
        QStringLiteral("Send without MLLP framing (for an interface with Quote=N)."));
    const QCommandLineOption timeoutOption(
        QStringLiteral("timeout"),
        QStringLiteral("Seconds to wait for each acknowledgement (default 10)."),
        QStringLiteral("SECONDS"), QStringLiteral("10"));
    parser.addOption(hostOption);
    parser.addOption(portOption);
    parser.addOption(noFrameOption);
    parser.addOption(timeoutOption);
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Files of messages."),
                                 QStringLiteral("FILE..."));
    parser.process(app);

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port > 65535) {
        fail(QStringLiteral("not a port: %1").arg(parser.value(portOption)));
        return 2;
    }
    const double seconds = parser.value(timeoutOption).toDouble(&ok);
    if (!ok || seconds <= 0) {
        fail(QStringLiteral("not a time-out: %1").arg(parser.value(timeoutOption)));
        return 2;
    }
    const int timeoutMs = int(seconds * 1000);
    const QStringList files = parser.positionalArguments();
    if (files.isEmpty()) {
        fail(QStringLiteral("no files given (see --help)"));
        return 2;
    }

    QList<QPair<QString, QList<QByteArray>>> work;
    for (const QString& name : files) {
        QFile f(name);
        if (!f.open(QIODevice::ReadOnly)) {
            fail(QStringLiteral("cannot read %1: %2").arg(name, f.errorString()));
            return 2;
        }
        const QList<QByteArray> messages = splitMessages(f.readAll());
        if (messages.isEmpty()) {
            fail(QStringLiteral("no message in %1 (no line begins with MSH)").arg(name));
            return 2;
        }
        work.append({name, messages});
    }

    MllpClient client(!parser.isSet(noFrameOption));
    const QString host = parser.value(hostOption);
    if (!client.connectTo(host, quint16(port), timeoutMs)) {
        fail(QStringLiteral("cannot connect to %1:%2: %3")
                 .arg(host)
                 .arg(port)
                 .arg(client.errorString()));
        return 1;
    }
    for (const auto& [name, messages] : work) {
        for (int i = 0; i < messages.size(); ++i) {
            const std::optional<QByteArray> ack = client.exchange(messages[i], timeoutMs);
            if (!ack) {
                fail(QStringLiteral("no acknowledgement for message %1 of %2 within %3 s")
                         .arg(i + 1)
                         .arg(name)
                         .arg(seconds));
                return 1;
            }
            printAcknowledgement(*ack);
        }
    }
    client.close();
    return 0;
}
