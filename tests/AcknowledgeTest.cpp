#include "host/CAcknowledge.h"
#include "parse/MessageHeader.h"
#include "support/CaseNames.h"

#include <gtest/gtest.h>

using namespace ovhl7;

namespace {

using ovhl7::test::CaseName;
using ovhl7::test::PrintTo;

// The header line as the parser splits it: slot 1 "MSH", slot n field MSH-n.
QStringList splitMsh(const QString& line, const QString& fs)
{
    QStringList table{QString()};
    table += line.split(fs);
    return table;
}

struct AckCase
{
    const char* name;
    const char* mshLine;
    Delimiters delimiters;
    const char* expected; // with T2 standing for the acknowledgement time
};

class AcknowledgeTest : public ::testing::TestWithParam<AckCase>
{
};

TEST_P(AcknowledgeTest, RendersReceivedHeaderAndDelimiters)
{
    const AckCase& c = GetParam();
    CMSH mainMsh;
    mainMsh.Init_MSH(splitMsh(QString::fromLatin1(c.mshLine), c.delimiters.field));
    CAcknowledge ack(mainMsh, c.delimiters);
    ack.Ack_MSA().AcknowledgementCode = "AA";
    ack.Ack_MSH().MessageType = "ACK";
    ack.Ack_MSH().MessageTime = "T2";
    EXPECT_EQ(ack.CreateAck(), QString::fromLatin1(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AcknowledgeTest,
    ::testing::Values(
        AckCase{"WorkedExample",
                "MSH|^~\\&|REG|HOSP|X|Y|T1||ADT^A01|123|P|2.3",
                {"|", "^", "~", "\\", "&"},
                "MSH|^~\\&|ORVANES|KAV7070|REG|HOSP|T2||ACK|123|P|2.3|||||\r"
                "MSA|AA|123|||\r"},
        // Three encoding characters: the last one is both escape and
        // sub-component separator, so it appears twice.
        AckCase{"ThreeEncodingCharacters",
                "MSH|^~&|REG|HOSP|X|Y|T1||ADT^A01|9|P|2.3",
                {"|", "^", "~", "&", "&"},
                "MSH|^~&&|ORVANES|KAV7070|REG|HOSP|T2||ACK|9|P|2.3|||||\rMSA|AA|9|||\r"},
        AckCase{"HashFieldSeparator",
                "MSH#^~\\&#APP#FAC#X#Y#T1##ADT^A01#77#T#2.5",
                {"#", "^", "~", "\\", "&"},
                "MSH#^~\\&#ORVANES#KAV7070#APP#FAC#T2##ACK#77#T#2.5#####\rMSA#AA#77###\r"},
        // Nothing parsed yet: empty delimiters leave an acknowledgement
        // without separators rather than failing.
        AckCase{"NothingParsedYet", "", {}, "MSHORVANESKAV7070T2ACK\rMSAAA\r"}),
    CaseName());

// The acceptance is a function of the received header alone: its fields,
// its delimiters (a 2.7 truncation character is no sub-component separator)
// and its character set.
TEST(AcceptAcknowledgementTest, EchoesTheHeaderInItsCharacterSet)
{
    const QByteArray message(
        "MSH|^~\\&#|Andr\xc3\xa9|H|X|Y|T1||ADT^A01|55|P|2.7||||||UNICODE UTF-8\r"
        "EVN|A01\r");
    const MessageHeader header = readMessageHeader(message, {});
    const QByteArray ack(
        "MSH|^~\\&|ORVANES|KAV7070|Andr\xc3\xa9|H|20261212093005||ACK|55|P|2.7|||||\r"
        "MSA|AA|55|||\r");
    EXPECT_EQ(acceptAcknowledgement(header, "20261212093005", false), ack);
    EXPECT_EQ(acceptAcknowledgement(header, "20261212093005", true), "\x0b" + ack + "\x1c\r");

    const MessageHeader latin1 =
        readMessageHeader(QByteArray("MSH|^~\\&|Andr\xe9|H|X|Y|T1||ADT^A01|55"), {});
    EXPECT_TRUE(acceptAcknowledgement(latin1, "T2", false)
                    .startsWith("MSH|^~\\&|ORVANES|KAV7070|Andr\xe9|H|T2|"));
}

struct FallbackCase
{
    const char* name;
    QByteArray received; // the message's first line
    Delimiters previous; // those of the message before
    QByteArray expected; // the acknowledgement, time T2
};

void PrintTo(const FallbackCase& c, std::ostream* os)
{
    *os << c.name;
}

class AcknowledgementSeparatorsTest : public ::testing::TestWithParam<FallbackCase>
{
};

// The sender must be able to read its acknowledgement whatever separators
// it sent: unusable ones fall back to "|" and "^~\&".
TEST_P(AcknowledgementSeparatorsTest, AreAlwaysUsable)
{
    const FallbackCase& c = GetParam();
    const MessageHeader header = readMessageHeader(c.received, c.previous);
    EXPECT_EQ(acceptAcknowledgement(header, "T2", false), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AcknowledgementSeparatorsTest,
    ::testing::Values(
        FallbackCase{
            "HeaderAlone", "MSH", {}, "MSH|^~\\&|ORVANES|KAV7070|||T2||ACK||||||||\rMSA|AA||||\r"},
        FallbackCase{"CrAsFieldSeparator",
                     "MSH\r^~\\&|A|B|X|Y|T1||ADT^A01|7|P|2.3\r",
                     {},
                     "MSH|^~\\&|ORVANES|KAV7070|||T2||ACK||||||||\rMSA|AA||||\r"},
        FallbackCase{"NothingParsedYet",
                     "PID#1##42",
                     {},
                     "MSH#^~\\&#ORVANES#KAV7070##42#T2##ACK########\rMSA#AA####\r"},
        FallbackCase{"EncodingCharactersMissing",
                     "MSH||A|B|X|Y|T1||ADT^A01|8|P|2.3",
                     {},
                     "MSH|^~\\&|ORVANES|KAV7070|A|B|T2||ACK|8|P|2.3|||||\rMSA|AA|8|||\r"},
        FallbackCase{"DigitFieldSeparator",
                     "MSH0^~\\&0A0B0X0Y",
                     {},
                     "MSH|^~\\&|ORVANES|KAV7070|A|B|T2||ACK||||||||\rMSA|AA||||\r"},
        // A byte that is no UTF-8 in a UTF-8 message is read as U+FFFD,
        // three bytes once written: the sender would find no field in them.
        FallbackCase{"NonUtf8FieldSeparatorInUtf8",
                     "MSH\xff^~\\&\xff"
                     "A\xff"
                     "B\xffX\xffY\xffT1\xff\xff"
                     "ADT^A01\xff"
                     "7\xffP\xff"
                     "2.5\xff\xff\xff\xff\xff\xff"
                     "UNICODE UTF-8",
                     {},
                     "MSH|^~\\&|ORVANES|KAV7070|A|B|T2||ACK|7|P|2.5|||||\rMSA|AA|7|||\r"},
        FallbackCase{"NonAsciiComponentSeparatorInUtf8",
                     "MSH|\xc2\xa6~\\&|A|B|X|Y|T1||ADT^A01|7|P|2.5||||||UNICODE UTF-8",
                     {},
                     "MSH|^~\\&|ORVANES|KAV7070|A|B|T2||ACK|7|P|2.5|||||\rMSA|AA|7|||\r"},
        // In Latin-1 the same character is one byte: kept.
        FallbackCase{"NonAsciiSeparatorInLatin1IsKept",
                     "MSH\xa6^~\\&\xa6"
                     "A\xa6"
                     "B\xa6X\xa6Y\xa6T1\xa6\xa6"
                     "ADT^A01\xa6"
                     "7\xa6P\xa6"
                     "2.5",
                     {},
                     "MSH\xa6^~\\&\xa6ORVANES\xa6KAV7070\xa6"
                     "A\xa6"
                     "B\xa6T2\xa6\xa6"
                     "ACK\xa6"
                     "7\xa6P\xa6"
                     "2.5\xa6\xa6\xa6\xa6\xa6\rMSA\xa6"
                     "AA\xa6"
                     "7\xa6\xa6\xa6\r"},
        FallbackCase{"UsableOnesAreKept",
                     "MSH#$%*@#A#B#X#Y#T1##ADT$A01#10#P#2.3",
                     {},
                     "MSH#$%*@#ORVANES#KAV7070#A#B#T2##ACK#10#P#2.3#####\rMSA#AA#10###\r"}),
    CaseName());

// With MSH-18 "UNICODE UTF-8", bytes of the copied fields that are no UTF-8
// come back as they were sent, so that the sender can match its control id.
TEST(AcceptAcknowledgementTest, EchoesTheReceivedBytesOfTheCopiedFields)
{
    const QByteArray message(
        "MSH|^~\\&|Andr\xc3\xa9\xff|H|X|Y|T1||ADT^A01|C\xc3\x28\x80Z|P|2.5||||||"
        "UNICODE UTF-8\rEVN|A01\r");
    const MessageHeader header = readMessageHeader(message, {});
    EXPECT_EQ(
        acceptAcknowledgement(header, "T2", false),
        QByteArray("MSH|^~\\&|ORVANES|KAV7070|Andr\xc3\xa9\xff|H|T2||ACK|C\xc3\x28\x80Z|P|2.5|||"
                   "||\rMSA|AA|C\xc3\x28\x80Z|||\r"));
    // What the rest of the program reads is text: U+FFFD where bytes were bad.
    EXPECT_EQ(header.msh.MessageControlID, QString::fromUtf8("C\xef\xbf\xbd(\xef\xbf\xbdZ"));
}

} // namespace
