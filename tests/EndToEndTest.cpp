// The interface as it runs at a site: the ovhl7 program in service mode on a
// loopback port, fed every sample message by hl7send and by python-hl7's
// mllp_send. Each message is answered with its own "AA" acknowledgement, ends
// with one outcome line in the log file, and none stops the program.

#include "support/AcknowledgementCheck.h"
#include "support/SampleMessages.h"
#include "support/ServiceProcess.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ovhl7::test;

namespace {

// The first pass's outcome lines of the log file.
QStringList outcomeLines(const QByteArray& log)
{
    static const QRegularExpression outcome(QStringLiteral(
        R"(^(Processed|Not processed|Critical Error): .*   on DataBase\(ORVANE\)$)"));
    QStringList lines;
    for (const QString& line : QString::fromUtf8(log).split(QStringLiteral("\r\n"))) {
        if (outcome.match(line).hasMatch())
            lines << line;
    }
    return lines;
}

// The service fed every sample, one after the other over one connection.
class EndToEndTest : public ::testing::TestWithParam<Sender>
{
  protected:
    void SetUp() override
    {
        ASSERT_FALSE(samplesDir().isEmpty())
            << "the sample messages are missing: tests/data/samples, or $OVHL7_SAMPLES_DIR";
        if (GetParam() == Sender::MllpSend && mllpSendProgram().isEmpty())
            GTEST_SKIP() << "python3-hl7 (mllp_send) is not installed";
        files = sampleFiles();
        ASSERT_FALSE(files.isEmpty());
        ASSERT_EQ(service.start(QStringLiteral("Database1=ORVANE\r\nQuote=%1\r\n")
                                    .arg(framed(GetParam()) ? "Y" : "N")),
                  "");
    }

    void TearDown() override
    {
        if (!service.running())
            return;
        EXPECT_TRUE(service.stop());
        const QByteArray log = service.dailyLog();
        EXPECT_TRUE(log.contains("HL7 Start at: "));
        EXPECT_TRUE(log.contains("HL7 End at: "));
    }

    ServiceProcess service;
    QStringList files;
};

TEST_P(EndToEndTest, EverySampleIsAcknowledgedAndHasItsOutcome)
{
    QList<QByteArray> messages;
    for (const QString& f : files)
        messages << normalised(readFile(f));

    const SendResult sent = sendWith(GetParam(), service.port(), messages, service.home());
    ASSERT_EQ(sent.error, "");
    ASSERT_EQ(sent.acks.size(), files.size());
    for (int i = 0; i < files.size(); ++i)
        expectAcknowledgement(sent.acks[i], controlId(messages[i]), messages[i].at(3), files[i]);

    // The log is complete for a message before its acknowledgement goes out.
    EXPECT_EQ(outcomeLines(service.dailyLog()).size(), files.size())
        << outcomeLines(service.dailyLog()).join('\n').toStdString();
    EXPECT_TRUE(service.running());
}

INSTANTIATE_TEST_SUITE_P(Senders, EndToEndTest,
                         ::testing::Values(Sender::Hl7sendFramed, Sender::Hl7sendUnframed,
                                           Sender::MllpSend),
                         [](const auto& info) { return senderName(info.param); });

// mllp_send --loose takes plain text with LF line ends, messages beginning
// "MSH|^~\&|", and frames them itself.
TEST(EndToEndLooseTextTest, MllpSendLooseTextIsAcknowledged)
{
    if (mllpSendProgram().isEmpty())
        GTEST_SKIP() << "python3-hl7 (mllp_send) is not installed";
    ASSERT_FALSE(samplesDir().isEmpty())
        << "the sample messages are missing: tests/data/samples, or $OVHL7_SAMPLES_DIR";
    ServiceProcess service;
    ASSERT_EQ(service.start("Database1=ORVANE\r\nQuote=Y\r\n"), "");
    const QString file = QDir(samplesDir()).filePath("medplum/ADT_A04_epic_lf.hl7");
    QProcess send;
    send.start("timeout", {"20", mllpSendProgram(), "--loose", "--port",
                           QString::number(service.port()), "-f", file, "127.0.0.1"});
    ASSERT_TRUE(send.waitForFinished(60000));
    ASSERT_EQ(send.exitCode(), 0);
    QByteArray a = send.readAllStandardOutput();
    a.chop(1); // mllp_send's line feed
    ASSERT_TRUE(a.startsWith('\x0b') && a.endsWith("\x1c\r")) << a.toStdString();
    const QByteArray message = normalised(readFile(file));
    expectAcknowledgement(a.mid(1, a.size() - 3), controlId(message), '|', file);
    EXPECT_TRUE(service.stop());
}

// A second start on the same program folder ends at once, silently, and
// leaves the first one serving.
TEST(EndToEndSingleInstanceTest, SecondStartOnTheSameFolderEndsSilently)
{
    ServiceProcess first;
    ASSERT_EQ(first.start("Database1=ORVANE\r\n"), "");

    QProcess second;
    second.start(QStringLiteral(OVHL7_BINARY_DIR "/ovhl7"), {"--service", "--home", first.home()});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAll().isEmpty());
    EXPECT_TRUE(first.running());
    EXPECT_TRUE(first.stop());
}

} // namespace
