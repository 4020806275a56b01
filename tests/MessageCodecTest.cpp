/*
 * Checks MessageCodec's two charsets and its byte-keeping decode. Each charset decodes its own
 * bytes to the same text and encodes that text back; decodeKeepingBytes followed by encode must
 * return invalid UTF-8 unchanged, and invalidUtf8Offsets must be empty exactly when a plain Qt
 * UTF-8 round trip leaves the bytes as they were.
 */
#include "parse/MessageCodec.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

using namespace ovhl7;

namespace {

using CS = MessageCodec::Charset;

TEST(MessageCodecRoundTripTest, EncodesAsItDecodes)
{
    // The same name with é written as two UTF-8 bytes and as one Latin-1 byte.
    const QByteArray utf8("Andr\xc3\xa9");
    const QByteArray latin1("Andr\xe9");
    EXPECT_EQ(MessageCodec(CS::Utf8).decode(utf8), QString::fromUtf8(utf8));
    EXPECT_EQ(MessageCodec(CS::Latin1).decode(latin1), QString::fromUtf8(utf8));
    EXPECT_EQ(MessageCodec(CS::Utf8).encode(QString::fromUtf8(utf8)), utf8);
    EXPECT_EQ(MessageCodec(CS::Latin1).encode(QString::fromUtf8(utf8)), latin1);
}

// Bytes that are no UTF-8 survive a decode that keeps them and the encode
// after it; valid text is unchanged by either.
TEST(MessageCodecRoundTripTest, KeepsBytesThatAreNoUtf8)
{
    const MessageCodec utf8(CS::Utf8);
    for (const QByteArray& bytes :
         {QByteArray("plain"), QByteArray("\xff"), QByteArray("A\xc3\x28Z"),
          QByteArray("\xed\xa0\x80"), QByteArray("\xe2\x82"),
          QByteArray("\xf0\x9f\x98\x80 ok \xc0\xaf"), QByteArray("Andr\xc3\xa9")}) {
        EXPECT_EQ(utf8.encode(utf8.decodeKeepingBytes(bytes)), bytes)
            << bytes.toHex().toStdString();
        EXPECT_EQ(invalidUtf8Offsets(bytes).isEmpty(), QString::fromUtf8(bytes).toUtf8() == bytes)
            << bytes.toHex().toStdString();
    }
    EXPECT_EQ(utf8.decodeKeepingBytes("Andr\xc3\xa9"), QString::fromUtf8("Andr\xc3\xa9"));
    // In A\xc3\x28Z\xff, 0xc3 at offset 1 is cut short by the ASCII byte after it and 0xff at
    // offset 4 can never begin UTF-8, so those two offsets are reported.
    EXPECT_EQ(invalidUtf8Offsets("A\xc3\x28Z\xff"), (QList<qsizetype>{1, 4}));
}

} // namespace
