// A received message read as text by the procedures that get the message
// itself (routing, vouchers): fields by their HL7 numbers, whatever the
// separators and line ends.

#include "refdb/RawMessage.h"

#include <gtest/gtest.h>

using namespace ovhl7;

namespace {

struct FieldCase
{
    const char* segment;
    int field;
    int component;
    const char* expected;
};

void expectFields(const QString& text, std::initializer_list<FieldCase> cases)
{
    const RawMessage m(text);
    for (const FieldCase& c : cases)
        EXPECT_EQ(m.field(QString::fromLatin1(c.segment), c.field, c.component).toStdString(),
                  c.expected)
            << c.segment << "-" << c.field << "." << c.component;
}

TEST(RawMessageTest, FieldsByTheirNumbers)
{
    expectFields(QStringLiteral("MSH|^~\\&|REG|GENHOSP|OVHL7|REC|20261212||ADT^A01^ADT_A01|C1|P\r\n"
                                "\n"
                                "evn|A01|20261212\r"
                                "PID|1||C100~C200^^^GENHOSP||EVE^ADAM|\n"
                                "PV1"),
                 {{"MSH", 2, 1, "^~\\&"},
                  {"MSH", 3, 1, "REG"},
                  {"MSH", 9, 2, "A01"},
                  {"MSH", 9, 3, "ADT_A01"},
                  {"MSH", 9, 4, ""},
                  {"MSH", 12, 1, ""},    // beyond the last field
                  {"EVN", 1, 1, "A01"},  // segment ids ignore case
                  {"PID", 3, 1, "C100"}, // the first repetition
                  {"PID", 5, 2, "ADAM"},
                  {"PID", 6, 1, ""},
                  {"PID", 7, 1, ""},
                  {"PV1", 1, 1, ""}, // a segment without fields
                  {"NK1", 1, 1, ""},
                  {"PID", 0, 1, ""}});
}

TEST(RawMessageTest, SeparatorsAreTheMessagesOwn)
{
    expectFields(QStringLiteral("MSH#$%\\&#REG#X#Y#Z#1##ADT$A03#9#P\rPID#1##C1%C2$$$H"),
                 {{"MSH", 9, 2, "A03"}, {"PID", 3, 1, "C1"}, {"PID", 3, 4, ""}});
}

TEST(RawMessageTest, EventFromTheHeaderElseFromEvn)
{
    EXPECT_EQ(RawMessage(QStringLiteral("MSH|^~\\&|A|B|C|D|1||ADT^a08|1|P\rEVN|A01")).event(),
              "A08");
    EXPECT_EQ(RawMessage(QStringLiteral("MSH|^~\\&|A|B|C|D|1||ADT|1|P\rEVN| a04 ")).event(), "A04");
    EXPECT_EQ(RawMessage(QStringLiteral("not a message")).event(), "");
    EXPECT_EQ(RawMessage(QString()).event(), "");
}

} // namespace
