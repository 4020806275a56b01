/*
 * Checks that GetResultText turns each result code into the text the program shows and logs, built
 * from the message keys in the context. A parameterised suite pairs each code with its full
 * expected text, using keys that have blanks around them. Code -1001 also needs the institution
 * from the database, which comes from the lookup callback passed in. A separate test checks that
 * key values are inserted literally.
 */
#include "common/GetResultText.h"
#include "support/ProgramFolder.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

using namespace ovhl7;
using ovhl7::test::ProgramFolder;

namespace {

struct ResultCase
{
    int code;
    const char* text;
};

// gtest prints each parameter by its code only, not as raw struct bytes.
void PrintTo(const ResultCase& c, std::ostream* os)
{
    *os << c.code;
}

// Names a case by its code: -12 is "CodeMinus12", 0 is "Code0".
std::string resultCaseName(const ::testing::TestParamInfo<ResultCase>& info)
{
    const int code = info.param.code;
    // gtest names may not contain '-', so a negative code is spelled out: -1001 becomes
    // "CodeMinus1001".
    return (code < 0 ? "CodeMinus" : "Code") + std::to_string(code < 0 ? -code : code);
}

class ResultTextTest : public ::testing::TestWithParam<ResultCase>
{
};

// Keys with blanks and odd characters: they go in unchanged.
TEST_P(ResultTextTest, BuildsTheTextOfTheCodeFromTheKeys)
{
    ProgramFolder folder;
    MessageKeys& k = folder.ctx.keys;
    // The blanks are kept, which shows up as "ChartNumber( C1 )" in every expected text.
    k.ChartNumber = " C1 ";
    k.AdmitDate = "2024-01-02";
    k.AdmitTime = "08:30";
    k.DischargeDate = "2024-01-05";
    k.DischargeTime = "09:15";
    k.Institution = "HOSP1";
    folder.ctx.AbstractID = 42;
    // Returns HOSP9 only for the AbstractID set just above, so -1001 must show HOSP9 as the
    // database's institution and HOSP1 as the source's.
    const AbstractInstitutionLookup onAbstract = [](MessageContext& ctx) {
        return ctx.AbstractID == 42 ? QStringLiteral("HOSP9") : QString();
    };
    EXPECT_EQ(GetResultText(folder.ctx, GetParam().code, onAbstract),
              QString::fromLatin1(GetParam().text));
}

// The AssessmentType values 2 and 1 in the -14 to -17 texts come from the code, not from the keys.
// -100 ends in a blank. -1001 breaks onto a second line with CRLF and seven blanks. -50 and 0
// expect exactly the -8 text.
INSTANTIATE_TEST_SUITE_P(
    Codes, ResultTextTest,
    ::testing::Values(
        ResultCase{-1, "Error: ChartNumber( C1 ), AdmitDate(2024-01-02), AdmitTime(08:30) and "
                       "Institution(HOSP1) not found."},
        ResultCase{-2, "Error: ChartNumber( C1 ), AdmitDate(2024-01-02) and AdmitTime(08:30) "
                       "already discharged."},
        ResultCase{-3, "Error: ChartNumber( C1 ), AdmitDate(2024-01-02) and AdmitTime(08:30) "
                       "already admitted."},
        ResultCase{-4, "Error: ChartNumber( C1 ) not found in institution(HOSP1)."},
        ResultCase{-5, "Error: ChartNumber( C1 ), AdmitDate(2024-01-02) and AdmitTime(08:30) and "
                       "Institution(HOSP1) IsCompleted flag is not N."},
        ResultCase{-6, "Error: ChartNumber( C1 ), AdmitDate(2024-01-02) and AdmitTime(08:30) is "
                       "greater than last discharge date, it's not suitable for A08 event."},
        ResultCase{-7, "Error: ChartNumber( C1 ) already has the same DischargeDate(2024-01-05) "
                       "and DischargeTime(09:15)."},
        ResultCase{-8, "Error: ChartNumber( C1 ), AdmitDate(2024-01-02) and AdmitTime(08:30) "
                       "hasn't discharged."},
        ResultCase{-9, "Error: ChartNumber( C1 ), AdmitDate(2024-01-02) and AdmitTime(08:30) has "
                       "different Institutin Number. Can't update record."},
        ResultCase{-10, "Error: System Errors."},
        ResultCase{-11, "Error: ChartNumber( C1 ), AdmitDate(2024-01-02) and Institution(HOSP1) "
                        "already admitted."},
        ResultCase{-12, "Error: ChartNumber( C1 ), AdmitDate(2024-01-02) and Institution(HOSP1) "
                        "already discharged."},
        ResultCase{-13, "Error: ChartNumber( C1 ), AdmitDate(2024-01-02), and Institution(HOSP1) "
                        "not found."},
        ResultCase{-14, "Error: ChartNumber( C1 ), AdmitDate(2024-01-02), Institution(HOSP1) and "
                        "AssessmentType(2) not found."},
        ResultCase{-15, "Error: Abstract saved by a user or the Completed flag has been set. "
                        "ChartNumber( C1 ), AdmitDate(2024-01-02), Institution(HOSP1) and "
                        "AssessmentType(2)."},
        ResultCase{-16, "Error: ChartNumber( C1 ), AdmitDate(2024-01-02), Institution(HOSP1) and "
                        "AssessmentType(1) not found."},
        ResultCase{-17, "Error: Abstract saved by a user or the Completed flag has been set. "
                        "ChartNumber( C1 ), AdmitDate(2024-01-02), Institution(HOSP1) and "
                        "AssessmentType(1)."},
        ResultCase{-18, "Error: ChartNumber( C1 ), AdmitDate(2024-01-02) and Institution(HOSP1) "
                        "was not admitted."},
        ResultCase{-19, "Warning: ChartNumber( C1 ), AdmitDate(2024-01-02), AdmitTime(08:30) and "
                        "Institution(HOSP1) not found. Updated CPI."},
        ResultCase{-100, "Error: ChartNumber( C1 ), AdmitDate(2024-01-02), AdmitTime(08:30) and "
                         "institution(HOSP1) "},
        ResultCase{-1000, "Error: Abstract saved by a user or the Completed flag has been set. "
                          "ChartNumber( C1 ), AdmitDate(2024-01-02), AdmitTime(08:30)."},
        ResultCase{-1001, "Error: Wrong Institution. Institution(HOSP9) from database, "
                          "institution(HOSP1) from source.\r\n       ChartNumber( C1 ), "
                          "AdmitDate(2024-01-02), AdmitTime(08:30)."},
        ResultCase{-1002, "Error: The Completed flag has been set. ChartNumber( C1 ), "
                          "AdmitDate(2024-01-02), AdmitTime(08:30)."},
        ResultCase{-50, "Error: ChartNumber( C1 ), AdmitDate(2024-01-02) and AdmitTime(08:30) "
                        "hasn't discharged."},
        ResultCase{0, "Error: ChartNumber( C1 ), AdmitDate(2024-01-02) and AdmitTime(08:30) "
                      "hasn't discharged."}),
    resultCaseName);

// A key that looks like a placeholder is text like any other.
TEST(ResultTextKeysTest, KeysAreInsertedOnceAndNotReinterpreted)
{
    ProgramFolder folder;
    folder.ctx.keys.ChartNumber = "{AD}";
    folder.ctx.keys.AdmitDate = "%1";
    // No lookup is passed here, and AdmitTime is unset, so it shows as empty parentheses. "{AD}"
    // and "%1" come out literally.
    EXPECT_EQ(GetResultText(folder.ctx, -3),
              "Error: ChartNumber({AD}), AdmitDate(%1) and AdmitTime() already admitted.");
}

} // namespace
