// The message digest: the same bytes as Qt's SHA-256 for every length around
// the block boundaries (where the padding takes one block or two) and for
// whole messages, and the standard's own examples.

#include "common/Sha256.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

using namespace ovhl7;

namespace {

TEST(Sha256Test, StandardExamples)
{
    EXPECT_EQ(sha256("abc").toHex(),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256("").toHex(),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq").toHex(),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(Sha256Test, EveryLengthAgreesWithQt)
{
    QByteArray bytes;
    for (int i = 0; i < 4200; ++i)
        bytes += char((i * 131 + i / 7) & 0xff);
    for (qsizetype length = 0; length <= bytes.size(); length += length < 300 ? 1 : 97) {
        const QByteArrayView part(bytes.constData(), length);
        ASSERT_EQ(sha256(part).toHex(),
                  QCryptographicHash::hash(part, QCryptographicHash::Sha256).toHex())
            << "length " << length;
    }
}

} // namespace
