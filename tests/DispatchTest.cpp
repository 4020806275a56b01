/*
 * Checks dispatchByCareType on a context holding only an event and a care type. Each case gives
 * the ResultText it expects and requires no critical text. One table covers refusals tied to care
 * types, another covers events a programme does not handle and care types that differ only in
 * case. label builds both the test names and gtest's printout of a case, and a last test shows
 * that dispatch does nothing once a result or a critical error is already set.
 */
#include "host/Dispatch.h"

#include "support/ProgramFolder.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

using namespace ovhl7;
using ovhl7::test::ProgramFolder;

struct DispatchCase
{
    const char* event;
    const char* careType;
    const char* result;
};

// A case in test names and messages: its event and care type ("A04_A",
// "A04_None" for no care type).
std::string label(const DispatchCase& c)
{
    // An empty care type is shown as "None", because a gtest test name needs a non-empty part.
    const std::string careType = c.careType;
    return std::string(c.event) + "_" + (careType.empty() ? "None" : careType);
}

std::string dispatchCaseName(const ::testing::TestParamInfo<DispatchCase>& info)
{
    return label(info.param);
}

// gtest looks this function up for DispatchCase, so a failing case prints its label instead of raw
// bytes.
void PrintTo(const DispatchCase& c, std::ostream* os)
{
    *os << label(c);
}

class DispatchTest : public ::testing::TestWithParam<DispatchCase>
{
};

TEST_P(DispatchTest, ChoosesProgrammeAndAppliesCareTypeRules)
{
    ProgramFolder folder;
    folder.ctx.Event = QString::fromLatin1(GetParam().event);
    folder.ctx.keys.CareType = QString::fromLatin1(GetParam().careType);
    // Only Event and CareType are set, so each case depends on those two fields alone.
    dispatchByCareType(folder.ctx);
    EXPECT_EQ(folder.ctx.ResultText, QString::fromLatin1(GetParam().result));
    EXPECT_EQ(folder.ctx.CriticalText, "");
}

// A04 is refused for care type A and for an empty care type. A06 needs an inpatient institution
// and A07 an outpatient one, while care type R refuses A02, A04 and A12 with its own message.
INSTANTIATE_TEST_SUITE_P(
    CareTypeRefusals, DispatchTest,
    ::testing::Values(
        DispatchCase{"A04", "A", "Error: A04 is reserved for Day Surgery or Emergency."},
        DispatchCase{"A04", "", "Error: A04 is reserved for Day Surgery or Emergency."},
        DispatchCase{"A06", "B", "Error: A06 expects an inpatient institution number."},
        DispatchCase{"A07", "A", "Error: A07 expects an outpatient institution number."},
        DispatchCase{"A02", "R", "Error: Not Applicable for Rehab."},
        DispatchCase{"A04", "R", "Error: Not Applicable for Rehab."},
        DispatchCase{"A12", "R", "Error: Not Applicable for Rehab."}),
    dispatchCaseName);

// Events outside a programme's table, and care types compared exactly.
INSTANTIATE_TEST_SUITE_P(UnknownEvents, DispatchTest,
                         ::testing::Values(DispatchCase{"S12", "A", "Error: Unknown event."},
                                           DispatchCase{"A02", "K", "Error: Unknown event."},
                                           DispatchCase{"A02", "M", "Error: Unknown event."},
                                           DispatchCase{"A02", "L", "Error: Unknown event."},
                                           DispatchCase{"A01", "P", "Error: Unknown event."},
                                           DispatchCase{"A02", "N", "Error: Unknown event."},
                                           DispatchCase{"S12", "p", "Error: Unknown event."},
                                           DispatchCase{"A60", "B", "Error: Unknown event."}),
                         dispatchCaseName);

TEST(DispatchRulesTest, NothingHappensOnceTheMessageHasAResultOrCriticalError)
{
    ProgramFolder folder;
    folder.ctx.Event = "A04";
    folder.ctx.keys.CareType = "A";
    folder.ctx.ResultText = "Warning: earlier note\r\n";
    // A result text that is already set stops dispatch and stays as it was, even for a case that
    // would otherwise be refused.
    dispatchByCareType(folder.ctx);
    EXPECT_EQ(folder.ctx.ResultText, "Warning: earlier note\r\n");

    folder.ctx.ResultText.clear();
    folder.ctx.CriticalText = "Critical Error: CheckValid -- gone";
    // A critical error also stops dispatch, leaving ResultText empty.
    dispatchByCareType(folder.ctx);
    EXPECT_EQ(folder.ctx.ResultText, "");
}
