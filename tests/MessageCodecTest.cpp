#include "parse/MessageCodec.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

using namespace ovhl7;

namespace {

using CS = MessageCodec::Charset;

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
