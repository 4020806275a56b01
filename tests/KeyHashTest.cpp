// The hash of short QHash keys: equal keys hash alike, keys that differ only
// in their padding (trailing zero bytes, length) do not collide, and QHash
// finds by it what it holds.

#include "db/KeyHash.h"

#include <QByteArray>
#include <QHash>
#include <gtest/gtest.h>
#include <vector>

using namespace ovhl7;

namespace {

// Keys around the 16-byte boundary, and ones that differ only where a
// careless padding would make them equal.
std::vector<QByteArray> keys()
{
    return {QByteArray(),
            QByteArray(1, '\0'),
            QByteArray(2, '\0'),
            QByteArrayLiteral("a"),
            QByteArray("a\0", 2),
            QByteArray("a\0\0", 3),
            QByteArrayLiteral("hl7_tempimport"),
            QByteArray("hl7_tempimport\0", 15),
            QByteArrayLiteral("hl7_tempimport_"),
            QByteArrayLiteral("hl7_fieldmapping"),
            QByteArrayLiteral("hl7_fieldmapping_"),
            QByteArray("abcdefghijklmn\x0e", 15),
            QByteArrayLiteral("abcdefghijklmno")};
}

TEST(KeyHashTest, DifferentKeysHashApartAndEqualOnesAlike)
{
    const std::vector<QByteArray> all = keys();
    for (size_t seed : {size_t(0), size_t(1), size_t(0x9e3779b97f4a7c15ULL)}) {
        for (size_t i = 0; i < all.size(); ++i) {
            const QByteArray copy(all[i].constData(), all[i].size()); // not shared
            EXPECT_EQ(hashKey(all[i], seed), hashKey(copy, seed)) << i;
            for (size_t j = i + 1; j < all.size(); ++j)
                EXPECT_NE(hashKey(all[i], seed), hashKey(all[j], seed)) << i << " " << j;
        }
    }
}

TEST(KeyHashTest, TextKeysHashTheirCharacters)
{
    const QString id = QStringLiteral("PID");
    EXPECT_EQ(hashKey(QStringView(id), 7), hashKey(QStringView(u"PID"), 7));
    EXPECT_NE(hashKey(QStringView(id), 7), hashKey(QStringView(u"PV1"), 7));
}

TEST(KeyHashTest, AHashHoldsAndFindsByIt)
{
    QHash<HashKey<QByteArray>, int> table;
    const std::vector<QByteArray> all = keys();
    for (size_t i = 0; i < all.size(); ++i)
        table.insert(HashKey<QByteArray>{all[i]}, int(i));
    ASSERT_EQ(table.size(), qsizetype(all.size()));
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(table.value(HashKey<QByteArray>{all[i]}, -1), int(i)) << i;
    EXPECT_EQ(table.value(HashKey<QByteArray>{QByteArrayLiteral("b")}, -1), -1);
}

} // namespace
