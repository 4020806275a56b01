#include "host/CAcknowledge.h"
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

} // namespace
