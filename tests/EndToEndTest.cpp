// The interface as it runs at a site: the ovhl7 program in service mode on a
// loopback port, fed the sample messages by hl7send and by python-hl7's
// mllp_send, each message answered with its own "AA" acknowledgement.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

QString samplesDir()
{
    const QStringList candidates = {qEnvironmentVariable("OVHL7_SAMPLES"),
                                    QStringLiteral(OVHL7_SAMPLES_DIR),
                                    QStringLiteral(OVHL7_SOURCE_DIR "/../../shared/samples")};
    for (const QString& dir : candidates) {
        if (!dir.isEmpty() && QDir(dir).exists())
            return QDir(dir).absolutePath();
    }
    return {};
}

QStringList sampleFiles()
{
    QStringList files;
    const QDir root(samplesDir());
    for (const QString& sub : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir d(root.filePath(sub));
        for (const QString& f : d.entryList({QStringLiteral("*.hl7")}, QDir::Files, QDir::Name))
            files << d.filePath(f);
    }
    return files;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The message of a sample file with its segments ended by CR.
QByteArray normalised(QByteArray text)
{
    text.replace("\r\n", "\r").replace('\n', '\r');
    while (text.endsWith("\r\r"))
        text.chop(1);
    if (!text.endsWith('\r'))
        text += '\r';
    return text;
}

// MSH-10, read straight from the header line.
QByteArray controlId(const QByteArray& message)
{
    const QByteArray line = message.left(message.indexOf('\r'));
    return line.split(line.at(3)).value(9);
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// One well-formed acknowledgement: an MSH with sixteen fields after "MSH",
// type ACK, the message's control id; an MSA with five fields, "AA" and the
// same control id.
void expectAcknowledgement(const QByteArray& ack, const QByteArray& id, char fs,
                           const QString& file)
{
    const QList<QByteArray> segments = ack.split('\r');
    ASSERT_GE(segments.size(), 2) << file.toStdString() << ": " << ack.toStdString();
    const QList<QByteArray> msh = segments[0].split(fs);
    const QList<QByteArray> msa = segments[1].split(fs);
    ASSERT_EQ(msh.size(), 17) << file.toStdString() << ": " << ack.toStdString();
    ASSERT_EQ(msa.size(), 6) << file.toStdString() << ": " << ack.toStdString();
    EXPECT_EQ(msh[0], "MSH");
    EXPECT_EQ(msh[8], "ACK");
    EXPECT_EQ(msh[9], id) << file.toStdString();
    EXPECT_EQ(msa[0], "MSA");
    EXPECT_EQ(msa[1], "AA");
    EXPECT_EQ(msa[2], id) << file.toStdString();
}

// The service on a free port of its own, in a temporary program folder.
class ServiceFixture : public ::testing::Test
{
  protected:
    void startService(bool framedMode)
    {
        if (samplesDir().isEmpty())
            GTEST_SKIP() << "no sample messages (set OVHL7_SAMPLES)";
        files = sampleFiles();
        ASSERT_FALSE(files.isEmpty());
        framed = framedMode;
        port = freePort();
        QFile ini(QDir(home.path()).filePath("OVHL7.INI"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[HL7]\r\nDatabase1=ORVANE\r\nPort=%1\r\nQuote=%2\r\n")
                      .arg(port)
                      .arg(framed ? "Y" : "N")
                      .toLatin1());
        ini.close();

        service.setProgram(QStringLiteral(OVHL7_BINARY_DIR "/ovhl7"));
        service.setArguments({"--service", "--home", home.path()});
        // The screen log goes to a file: a pipe nobody reads would fill up
        // and stop the service.
        const QString out = QDir(home.path()).filePath("service.out");
        service.setProcessChannelMode(QProcess::MergedChannels);
        service.setStandardOutputFile(out);
        service.start();
        ASSERT_TRUE(service.waitForStarted(10000));
        // Listening once the caption names the port.
        const QByteArray caption = "Port: " + QByteArray::number(port);
        for (int i = 0; i < 200 && !readFile(out).contains(caption); ++i)
            QThread::msleep(50);
        ASSERT_TRUE(readFile(out).contains(caption)) << readFile(out).toStdString();
    }

    void TearDown() override
    {
        if (service.state() == QProcess::NotRunning)
            return;
        service.terminate();
        EXPECT_TRUE(service.waitForFinished(10000));
        EXPECT_EQ(service.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(service.exitCode(), 0);
        const QString day = QDate::currentDate().toString("yyyyMMdd");
        const QByteArray log =
            readFile(QDir(home.path()).filePath("LogData/OVHL7_" + day + ".LOG"));
        EXPECT_TRUE(log.contains("HL7 Start at: "));
        EXPECT_TRUE(log.contains("HL7 End at: "));
    }

    QTemporaryDir home;
    QProcess service;
    QStringList files;
    quint16 port = 0;
    bool framed = true;
};

class EndToEndTest : public ServiceFixture, public ::testing::WithParamInterface<bool>
{
  protected:
    void SetUp() override { startService(GetParam()); }
};

TEST_P(EndToEndTest, Hl7sendGetsOneAcknowledgementPerSample)
{
    QStringList args = {"--port", QString::number(port), "--timeout", "10"};
    if (!framed)
        args << "--no-frame";
    QProcess send;
    send.start(QStringLiteral(OVHL7_BINARY_DIR "/hl7send"), args + files);
    ASSERT_TRUE(send.waitForFinished(120000));
    ASSERT_EQ(send.exitCode(), 0) << send.readAllStandardError().toStdString();
    // Two lines (MSH, MSA) per acknowledgement, in the order sent.
    const QList<QByteArray> lines = send.readAllStandardOutput().split('\n');
    ASSERT_GE(lines.size(), 2 * files.size());
    for (int i = 0; i < files.size(); ++i) {
        const QByteArray message = normalised(readFile(files[i]));
        const QByteArray ack = lines[2 * i] + '\r' + lines[2 * i + 1] + '\r';
        expectAcknowledgement(ack, controlId(message), message.at(3), files[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(Quote, EndToEndTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Framed" : "Unframed"; });

// mllp_send always frames what it sends: the interface runs with Quote=Y.
class EndToEndMllpSendTest : public ServiceFixture
{
  protected:
    void SetUp() override { startService(true); }
};

TEST_F(EndToEndMllpSendTest, OneFramedAcknowledgementPerSample)
{
    const QString mllpSend = QStandardPaths::findExecutable("mllp_send");
    if (mllpSend.isEmpty())
        GTEST_SKIP() << "python3-hl7 (mllp_send) is not installed";

    // Every sample in one framed stream, sent over one connection.
    QByteArray stream;
    for (const QString& f : files)
        stream += '\x0b' + normalised(readFile(f)) + "\x1c\r";
    const QString input = QDir(home.path()).filePath("all.mllp");
    QFile out(input);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(stream);
    out.close();

    QProcess send;
    send.start("timeout",
               {"20", mllpSend, "--port", QString::number(port), "-f", input, "127.0.0.1"});
    ASSERT_TRUE(send.waitForFinished(60000));
    ASSERT_EQ(send.exitCode(), 0) << send.readAllStandardError().toStdString();
    // mllp_send prints each answer as received, followed by a line feed.
    QList<QByteArray> answers = send.readAllStandardOutput().split('\n');
    answers.removeAll(QByteArray());
    ASSERT_EQ(answers.size(), files.size());
    for (int i = 0; i < files.size(); ++i) {
        const QByteArray& a = answers[i];
        ASSERT_TRUE(a.startsWith('\x0b') && a.endsWith("\x1c\r")) << files[i].toStdString();
        const QByteArray message = normalised(readFile(files[i]));
        expectAcknowledgement(a.mid(1, a.size() - 3), controlId(message), message.at(3), files[i]);
    }
}

TEST_F(EndToEndMllpSendTest, LooseTextIsAcknowledged)
{
    const QString mllpSend = QStandardPaths::findExecutable("mllp_send");
    if (mllpSend.isEmpty())
        GTEST_SKIP() << "python3-hl7 (mllp_send) is not installed";
    // --loose takes plain text with LF line ends, messages beginning "MSH|^~\&|".
    const QString file = QDir(samplesDir()).filePath("medplum/ADT_A04_epic_lf.hl7");
    QProcess send;
    send.start("timeout", {"20", mllpSend, "--loose", "--port", QString::number(port), "-f", file,
                           "127.0.0.1"});
    ASSERT_TRUE(send.waitForFinished(60000));
    ASSERT_EQ(send.exitCode(), 0);
    QByteArray a = send.readAllStandardOutput();
    a.chop(1); // mllp_send's line feed
    ASSERT_TRUE(a.startsWith('\x0b') && a.endsWith("\x1c\r")) << a.toStdString();
    const QByteArray message = normalised(readFile(file));
    expectAcknowledgement(a.mid(1, a.size() - 3), controlId(message), '|', file);
}

// A second start on the same program folder ends at once, silently, and
// leaves the first one serving.
TEST(EndToEndSingleInstanceTest, SecondStartOnTheSameFolderEndsSilently)
{
    QTemporaryDir home;
    const quint16 port = freePort();
    QFile ini(QDir(home.path()).filePath("OVHL7.INI"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[HL7]\r\nDatabase1=ORVANE\r\nPort=%1\r\n").arg(port).toLatin1());
    ini.close();
    QProcess first;
    first.start(QStringLiteral(OVHL7_BINARY_DIR "/ovhl7"), {"--service", "--home", home.path()});
    ASSERT_TRUE(first.waitForStarted(10000));
    ASSERT_TRUE(first.waitForReadyRead(10000));

    QProcess second;
    second.start(QStringLiteral(OVHL7_BINARY_DIR "/ovhl7"), {"--service", "--home", home.path()});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAll().isEmpty());
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate();
    EXPECT_TRUE(first.waitForFinished(10000));
}

} // namespace
