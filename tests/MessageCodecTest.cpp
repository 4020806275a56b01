#include "host/MessageCodec.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

using namespace ovhl7;

namespace {

using ovhl7::test::CaseName;
using ovhl7::test::PrintTo;

struct CharsetCase
{
    const char* name;
    const char* message;
    const char* field; // MSH-18 as read
    MessageCodec::Charset charset;
};

class MessageCodecTest : public ::testing::TestWithParam<CharsetCase>
{
};

TEST_P(MessageCodecTest, ReadsTheCharacterSetFromTheHeader)
{
    const CharsetCase& c = GetParam();
    EXPECT_EQ(characterSetField(c.message).toStdString(), c.field);
    EXPECT_EQ(MessageCodec::forMessage(c.message).charset(), c.charset);
}

using CS = MessageCodec::Charset;
INSTANTIATE_TEST_SUITE_P(
    Cases, MessageCodecTest,
    ::testing::Values(
        CharsetCase{"Utf8", "MSH|^~\\&|A|B|C|D|T||ADT^A01|1|P|2.5||||||UNICODE UTF-8\rPID|1\r",
                    "UNICODE UTF-8", CS::Utf8},
        CharsetCase{"Latin1", "MSH|^~\\&|A|B|C|D|T||ADT^A01|1|P|2.5||||||8859/1|en\r", "8859/1",
                    CS::Latin1},
        CharsetCase{"Absent", "MSH|^~\\&|A|B|C|D|T||ADT^A01|1|P|2.3\r", "", CS::Latin1},
        // The first repetition names the message's own character set.
        CharsetCase{"Repeated", "MSH|^~\\&|A|B|C|D|T||ADT^A01|1|P|2.5||||||UNICODE UTF-8~8859/1\r",
                    "UNICODE UTF-8", CS::Utf8},
        CharsetCase{"OtherFieldSeparator",
                    "MSH#^~\\&#A#B#C#D#T##ADT^A01#1#P#2.5######unicode utf-8\n", "unicode utf-8",
                    CS::Utf8},
        // Not a header: nothing to go by.
        CharsetCase{"NoHeader", "PID|1||||||||||||||||||UNICODE UTF-8\r", "", CS::Latin1}),
    CaseName());

TEST(MessageCodecRoundTripTest, EncodesAsItDecodes)
{
    const QByteArray utf8("Andr\xc3\xa9");
    const QByteArray latin1("Andr\xe9");
    EXPECT_EQ(MessageCodec(CS::Utf8).decode(utf8), QString::fromUtf8(utf8));
    EXPECT_EQ(MessageCodec(CS::Latin1).decode(latin1), QString::fromUtf8(utf8));
    EXPECT_EQ(MessageCodec(CS::Utf8).encode(QString::fromUtf8(utf8)), utf8);
    EXPECT_EQ(MessageCodec(CS::Latin1).encode(QString::fromUtf8(utf8)), latin1);
}

} // namespace
