// hl7send: sends files of HL7 messages to an interface and prints each
// acknowledgement, one segment per line; or, with --from-log, sends again
// the messages an interface's log file kept. Exits non-zero when a file
// cannot be read, the connection fails, or an acknowledgement does not come
// in time.

#include "common/LoggedMessages.h"
#include "host/MllpClient.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <cstdio>

using namespace ovhl7;

namespace {

// Turns the CR-terminated segments of an acknowledgement into lines on stdout, so
// "MSH|...\rMSA|AA|CTRL1\r" prints as two lines.
void printAcknowledgement(const QByteArray& ack)
{
    for (const QByteArray& segment : ack.split('\r')) {
        // A trailing CR leaves an empty last piece after split, and skipping it avoids printing a
        // blank line.
        if (segment.isEmpty())
            continue;
        // Writing the byte count directly outputs the segment as raw bytes, with no conversion
        // through QString.
        std::fwrite(segment.constData(), 1, size_t(segment.size()), stdout);
        std::fputc('\n', stdout);
    }
    // Flushing after each acknowledgement keeps the output in step with sending when stdout is a
    // pipe and would otherwise be block-buffered.
    std::fflush(stdout);
}

// Errors go to stderr with the program name as a prefix; each caller then returns its own exit
// code.
void fail(const QString& text)
{
    std::fprintf(stderr, "hl7send: %s\n", qPrintable(text));
}

// Progress and summary lines go to stdout and are flushed at once, so a long resend shows each
// line as it happens.
void say(const QString& text)
{
    std::fprintf(stdout, "%s\n", qPrintable(text));
    std::fflush(stdout);
}

// Field n (1-based, MSH-1 being the separator) of a message's first segment.
QByteArray headerField(const QByteArray& message, int n)
{
    // Fewer than four bytes cannot hold "MSH" plus the field separator at index 3, which the lines
    // below read.
    if (message.size() < 4)
        return {};
    // The header is taken as the text before the first CR.
    const QByteArray msh = message.left(message.indexOf('\r'));
    // MSH-1 is the separator character itself, so it is taken by position. Other fields come from
    // splitting on that character, where piece 0 is "MSH" and piece n-1 is field n. For
    // "MSH|^~\&|REG|GENHOSP|OVHL7|ORVANE|ts||ADT^A01|CTRL1", n = 9 gives piece 8, "ADT^A01", and n
    // = 10 gives "CTRL1". A field that is absent gives an empty array.
    return n == 1 ? msh.mid(3, 1) : msh.split(msh[3]).value(n - 1);
}

// MSA-1 of an acknowledgement.
QByteArray ackCode(const QByteArray& ack)
{
    // The first MSA segment decides. Its own fourth byte serves as the separator, and piece 1 is
    // MSA-1, so "MSA|AA|CTRL1" yields "AA".
    for (const QByteArray& segment : ack.split('\r')) {
        if (segment.startsWith("MSA") && segment.size() > 3)
            return segment.split(segment[3]).value(1);
    }
    // With no MSA segment the code is empty, and the resend loop does not count that as accepted.
    return {};
}

// The PEM text is tried as an RSA, then an EC, then a DSA private key, and the first that parses
// is returned; a null key means none fit.
QSslKey readKey(const QByteArray& pem)
{
    for (QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
        QSslKey key(pem, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!key.isNull())
            return key;
    }
    return {};
}

// The TLS settings of the options; an error text when a file is no good.
QString tlsConfiguration(const QString& ca, const QString& cert, const QString& key,
                         QSslConfiguration& tls)
{
    // Starts from Qt's default configuration, so the system CA store stays in place unless --ca
    // replaces it. The peer must present a certificate that verifies.
    tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!ca.isEmpty()) {
        const QList<QSslCertificate> cas = QSslCertificate::fromPath(ca, QSsl::Pem);
        if (cas.isEmpty())
            return QStringLiteral("no PEM certificate in %1").arg(ca);
        tls.setCaCertificates(cas);
    }
    // Giving exactly one of --cert and --key is refused; giving both or neither passes.
    if (cert.isEmpty() != key.isEmpty())
        return QStringLiteral("--cert and --key go together");
    if (!cert.isEmpty()) {
        const QList<QSslCertificate> chain = QSslCertificate::fromPath(cert, QSsl::Pem);
        if (chain.isEmpty())
            return QStringLiteral("no PEM certificate in %1").arg(cert);
        QFile f(key);
        if (!f.open(QIODevice::ReadOnly))
            return QStringLiteral("cannot read %1: %2").arg(key, f.errorString());
        const QSslKey k = readKey(f.readAll());
        if (k.isNull())
            return QStringLiteral("no PEM private key in %1").arg(key);
        // Chain and key are set only after both have loaded, so a bad key file leaves no client
        // certificate in tls.
        tls.setLocalCertificateChain(chain);
        tls.setPrivateKey(k);
    }
    // An empty string means success; any other text is the error for the caller to print.
    return {};
}

// "yyyy/mm/dd hh:nn[:ss]" as the logs write it, or ISO 8601.
QDateTime parseSince(const QString& text)
{
    // Formats are tried in order and the first valid parse wins. The date-only forms give
    // midnight, so a bare date selects everything from the start of that day.
    for (const char* format :
         {"yyyy/MM/dd HH:mm:ss", "yyyy/MM/dd HH:mm", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm",
          "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd", "yyyy/MM/dd"}) {
        // Leading and trailing whitespace is trimmed before each attempt.
        const QDateTime t = QDateTime::fromString(text.trimmed(), QLatin1String(format));
        if (t.isValid())
            return t;
    }
    // An invalid QDateTime tells main that the text matched no format.
    return {};
}

// A logged message picked for resending, together with the log file it came from.
struct Resend
{
    QString file;
    LoggedMessage logged;
};

// One progress line: arrival time, outcome, then MSH-9 and MSH-10 of the logged message, e.g. "...
// Critical Error  ADT^A01  control id CTRL1".
QString describe(const Resend& r)
{
    return QStringLiteral("%1  %2  %3  control id %4")
        .arg(r.logged.arrival.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")),
             r.logged.outcome.isEmpty() ? QStringLiteral("(no outcome)") : r.logged.outcome,
             QString::fromLatin1(headerField(r.logged.message, 9)),
             QString::fromLatin1(headerField(r.logged.message, 10)));
}

} // namespace

// Every option is checked and every input file read before connecting, so a bad argument or an
// unreadable or empty file exits with 2 having sent nothing. Connection and acknowledgement
// failures, and resends not all answered AA, exit with 1.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("hl7send"));
    QCoreApplication::setApplicationVersion(QStringLiteral(OVHL7_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Sends the HL7 messages of the files to host:port, one at a time, and prints each "
        "acknowledgement. Segments may end with CR, LF or CR LF; a file may hold several "
        "messages, each beginning with a line that begins with MSH.\n"
        "With --from-log, sends again the messages that an interface's daily log file "
        "(LogData/OVHL7_YYYYMMDD.LOG) or error file (LogData/ErrorYYYYMMDD.LOG) kept, those "
        "of the chosen outcome, one by one, with a progress line each and a summary."));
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
    const QCommandLineOption tlsOption(
        QStringLiteral("tls"),
        QStringLiteral("Connect with TLS; the interface's certificate must chain to --ca (or "
                       "to the machine's trusted CAs) and name the host."));
    const QCommandLineOption caOption(
        QStringLiteral("ca"), QStringLiteral("PEM file of the CA that vouches for the interface."),
        QStringLiteral("FILE"));
    const QCommandLineOption certOption(
        QStringLiteral("cert"),
        QStringLiteral("PEM certificate of this sender, for an interface that asks for one."),
        QStringLiteral("FILE"));
    const QCommandLineOption keyOption(QStringLiteral("key"),
                                       QStringLiteral("PEM private key of --cert."),
                                       QStringLiteral("FILE"));
    const QCommandLineOption fromLogOption(
        QStringLiteral("from-log"),
        QStringLiteral("Send again the messages this log file kept (may be given more than "
                       "once)."),
        QStringLiteral("FILE"));
    const QCommandLineOption outcomeOption(
        QStringLiteral("outcome"),
        QStringLiteral("With --from-log: the outcome of the messages to send, \"Critical "
                       "Error\" (default), \"Not Processed\" or \"Processed\"."),
        QStringLiteral("OUTCOME"), QStringLiteral("Critical Error"));
    const QCommandLineOption allOption(
        QStringLiteral("all"), QStringLiteral("With --from-log: every message, any outcome."));
    const QCommandLineOption sinceOption(
        QStringLiteral("since"),
        QStringLiteral("With --from-log: only messages that arrived at or after TIME "
                       "(\"yyyy/mm/dd hh:nn[:ss]\" or ISO 8601)."),
        QStringLiteral("TIME"));
    const QCommandLineOption dryRunOption(
        QStringLiteral("dry-run"),
        QStringLiteral("With --from-log: list the messages that would be sent; send nothing."));
    for (const QCommandLineOption* o :
         {&hostOption, &portOption, &noFrameOption, &timeoutOption, &tlsOption, &caOption,
          &certOption, &keyOption, &fromLogOption, &outcomeOption, &allOption, &sinceOption,
          &dryRunOption})
        parser.addOption(*o);
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Files of messages."),
                                 QStringLiteral("FILE..."));
    // process() handles --help, --version and unknown options, exiting on its own, before any of
    // the checks below run.
    parser.process(app);

    bool ok = false;
    // toUInt rejects negatives and non-digits; 0 passes this check.
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port > 65535) {
        fail(QStringLiteral("not a port: %1").arg(parser.value(portOption)));
        return 2;
    }
    // Fractional seconds are allowed: 0.5 becomes 500 ms below. Zero or a negative value is
    // refused.
    const double seconds = parser.value(timeoutOption).toDouble(&ok);
    if (!ok || seconds <= 0) {
        fail(QStringLiteral("not a time-out: %1").arg(parser.value(timeoutOption)));
        return 2;
    }
    // The same limit applies to the connect and to each exchange.
    const int timeoutMs = int(seconds * 1000);
    const QStringList files = parser.positionalArguments();
    const QStringList logs = parser.values(fromLogOption);
    if (files.isEmpty() && logs.isEmpty()) {
        fail(QStringLiteral("no files given (see --help)"));
        return 2;
    }

    // Each file's messages are split and checked up front, with the file name kept beside them for
    // error texts and sending order.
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

    QList<Resend> resend;
    if (!logs.isEmpty()) {
        QDateTime since;
        if (parser.isSet(sinceOption)) {
            since = parseSince(parser.value(sinceOption));
            if (!since.isValid()) {
                fail(QStringLiteral("not a time: %1").arg(parser.value(sinceOption)));
                return 2;
            }
        }
        const QString outcome = parser.value(outcomeOption);
        static const QStringList outcomes{QStringLiteral("Processed"),
                                          QStringLiteral("Not Processed"),
                                          QStringLiteral("Critical Error")};
        // With --all the outcome is not checked, so any --outcome text is accepted.
        if (!parser.isSet(allOption) && !outcomes.contains(outcome)) {
            fail(QStringLiteral("not an outcome: %1 (one of %2)")
                     .arg(outcome, outcomes.join(QStringLiteral(", "))));
            return 2;
        }
        for (const QString& name : logs) {
            QFile f(name);
            if (!f.open(QIODevice::ReadOnly)) {
                fail(QStringLiteral("cannot read %1: %2").arg(name, f.errorString()));
                return 2;
            }
            for (const LoggedMessage& m : readLoggedMessages(f.readAll())) {
                // Outcomes are compared exactly, so case and spacing must match what the log
                // wrote.
                if (!parser.isSet(allOption) && m.outcome != outcome)
                    continue;
                // An arrival equal to --since is kept; only earlier arrivals are skipped.
                if (since.isValid() && m.arrival < since)
                    continue;
                // Messages keep the order of the --from-log files and, within a file, the order
                // readLoggedMessages returns.
                resend.append({name, m});
            }
        }
        // A dry run returns before TLS setup and before any connection, so it needs no reachable
        // host.
        if (parser.isSet(dryRunOption)) {
            for (qsizetype i = 0; i < resend.size(); ++i)
                say(QStringLiteral("[%1/%2] %3")
                        .arg(i + 1)
                        .arg(resend.size())
                        .arg(describe(resend[i])));
            say(QStringLiteral("%1 messages would be sent (dry run: nothing sent)")
                    .arg(resend.size()));
            return 0;
        }
    }

    MllpClient client(!parser.isSet(noFrameOption));
    // Any of --ca, --cert or --key turns TLS on, even without --tls.
    const bool tls = parser.isSet(tlsOption) || parser.isSet(caOption) ||
                     parser.isSet(certOption) || parser.isSet(keyOption);
    if (tls) {
        QSslConfiguration configuration;
        const QString error = tlsConfiguration(parser.value(caOption), parser.value(certOption),
                                               parser.value(keyOption), configuration);
        if (!error.isEmpty()) {
            fail(error);
            return 2;
        }
        client.setTls(configuration);
    }
    const QString host = parser.value(hostOption);
    // When --from-log matches nothing and no files were given, no connection is attempted and the
    // summary reports 0 of 0.
    if ((!work.isEmpty() || !resend.isEmpty()) &&
        !client.connectTo(host, quint16(port), timeoutMs)) {
        fail(QStringLiteral("cannot connect to %1:%2: %3")
                 .arg(host)
                 .arg(port)
                 .arg(client.errorString()));
        return 1;
    }
    // Plain files stop at the first missing acknowledgement with exit 1. Their acknowledgement
    // codes are printed but not judged.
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
    int accepted = 0;
    // Resends use the same connection, after all the plain files.
    for (qsizetype i = 0; i < resend.size(); ++i) {
        const std::optional<QByteArray> ack = client.exchange(resend[i].logged.message, timeoutMs);
        // A reply without an MSA segment gives an empty code and prints as "acknowledged " with
        // nothing after it.
        const QString code = ack ? QString::fromLatin1(ackCode(*ack)) : QString();
        say(QStringLiteral("[%1/%2] %3: %4")
                .arg(i + 1)
                .arg(resend.size())
                .arg(describe(resend[i]),
                     ack ? QStringLiteral("acknowledged ") + code
                         : QStringLiteral("no acknowledgement within %1 s").arg(seconds)));
        // The summary counts the unanswered message as sent, so a failure at the third of five
        // reports "Sent 3 of 5".
        if (!ack) {
            say(QStringLiteral("Sent %1 of %2 messages; %3 acknowledged with AA; stopped at the "
                               "first without an acknowledgement")
                    .arg(i + 1)
                    .arg(resend.size())
                    .arg(accepted));
            return 1;
        }
        // Only AA counts. AE, AR or any other code lets the loop continue but leads to exit 1.
        if (code == QLatin1String("AA"))
            ++accepted;
    }
    // %1 appears twice in the pattern, so one arg fills both places: with 4 messages it reads
    // "Sent 4 of 4".
    if (!logs.isEmpty())
        say(QStringLiteral("Sent %1 of %1 messages; %2 acknowledged with AA")
                .arg(resend.size())
                .arg(accepted));
    client.close();
    // Without --from-log, resend is empty and accepted is 0, so sending plain files alone exits 0.
    return accepted == resend.size() ? 0 : 1;
}
