// The current message read by HL7 position from its import rows: a segment
// whose rows are not all together, and ids written in another case, are
// found whole.

#include "refdb/ImportedMessage.h"

#include <gtest/gtest.h>

using namespace ovhl7;

namespace {

ImportRow row(const char* segment, int occurrence, int sequence, const char* data)
{
    ImportRow r;
    r.segmentid = QString::fromLatin1(segment);
    r.Occurrence = qint16(occurrence);
    r.Sequence = qint16(sequence);
    r.Data = QString::fromLatin1(data);
    return r;
}

TEST(ImportedMessageTest, SegmentsApartAndInAnyCaseAreReadWhole)
{
    const ImportedMessage m({row("MSH", 1, 8, "ADT"), row("OBX", 1, 5, "first result"),
                             row("NTE", 1, 3, "first note"), row("OBX", 2, 5, "second result"),
                             row("nte", 2, 3, "second note"), row("Nte", 3, 3, "third note")});
    EXPECT_EQ(m.value("NTE", 3, 1, 1), "first note");
    EXPECT_EQ(m.value("nte", 3, 1, 2), "second note");
    EXPECT_EQ(m.value("NTE", 3, 1, 3), "third note");
    EXPECT_EQ(m.occurrences("NtE", 3), QVector<int>({1, 2, 3}));
    EXPECT_EQ(m.occurrences("OBX", 5), QVector<int>({1, 2}));
    EXPECT_EQ(m.value("OBX", 5), "first result") << "occurrence 0: the lowest";
    EXPECT_EQ(m.msh(9), "ADT");
    EXPECT_TRUE(m.hasSegment("obx"));
    EXPECT_FALSE(m.hasSegment("PV1"));
    EXPECT_EQ(m.value("PV1", 3), "");
}

} // namespace
