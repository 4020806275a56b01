/*
 * Checks splitMessages, which cuts the text of a file into HL7 messages. Each case gives the input
 * and the messages expected, each segment ending in a single carriage return. Every case runs as
 * its own instance named by CaseName, and a failure compares the two lists as strings.
 */
#include "host/MllpClient.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace ovhl7;

namespace {

using ovhl7::test::CaseName;
using ovhl7::test::PrintTo;

struct SplitCase
{
    const char* name;
    const char* text;
    std::vector<std::string> messages;
};

class MllpClientSplitTest : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P(MllpClientSplitTest, CutsFilesIntoMessagesWithCarriageReturns)
{
    const SplitCase& c = GetParam();
    std::vector<std::string> got;
    for (const QByteArray& m : splitMessages(c.text))
        got.push_back(m.toStdString());
    EXPECT_EQ(got, c.messages);
}

// Line feeds and CR LF become CR and a missing final end is added; blank lines between messages
// are dropped, but one inside a message stays an empty segment. A message starts only where a
// segment begins with MSH, so text before it or MSH inside a field starts none, and input with no
// header gives no message.
INSTANTIATE_TEST_SUITE_P(
    Cases, MllpClientSplitTest,
    ::testing::Values(SplitCase{"CarriageReturns", "MSH|1\rPID|a\r", {"MSH|1\rPID|a\r"}},
                      SplitCase{"LineFeedsNoFinalEnd", "MSH|1\nPID|a", {"MSH|1\rPID|a\r"}},
                      SplitCase{"CrLf", "MSH|1\r\nPID|a\r\n", {"MSH|1\rPID|a\r"}},
                      SplitCase{"SeveralWithBlankLinesBetween",
                                "MSH|1\nPID|a\n\n\nMSH|2\nPID|b\n",
                                {"MSH|1\rPID|a\r", "MSH|2\rPID|b\r"}},
                      // A blank line inside a message is an empty segment of it.
                      SplitCase{"BlankLineInside", "MSH|1\r\n\r\nPID|a\r\n", {"MSH|1\r\rPID|a\r"}},
                      SplitCase{
                          "HeaderTextInsideAField", "MSH|1\rPID|MSH|x\r", {"MSH|1\rPID|MSH|x\r"}},
                      SplitCase{"TextBeforeTheFirstHeader", "# test data\nMSH|1\n", {"MSH|1\r"}},
                      SplitCase{"NoHeader", "PID|a\n", {}}),
    CaseName());

} // namespace
