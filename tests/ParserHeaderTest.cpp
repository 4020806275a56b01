#include "host/CMSH.h"
#include "parse/MessageHeader.h"
#include "support/CaseNames.h"
#include "support/ProgramFolder.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <ostream>

using namespace ovhl7;
using ovhl7::test::ProgramFolder;

namespace {

using ovhl7::test::CaseName;
using ovhl7::test::PrintTo;

const Delimiters Usual{"|", "^", "~", "\\", "&"};

struct HeaderCase
{
    const char* name;
    const char* message;
    const char* resultText;
    const char* event;              // Event afterwards
    const char* previousEvent = ""; // Event left by the previous message
    Delimiters previousDelimiters = {};
};

class ParserHeaderTest : public ::testing::TestWithParam<HeaderCase>
{
};

TEST_P(ParserHeaderTest, ChecksMshAndEvnAndFindsTheEvent)
{
    const HeaderCase& c = GetParam();
    ProgramFolder folder;
    folder.ctx.Event = QString::fromLatin1(c.previousEvent);
    folder.ctx.delimiters = c.previousDelimiters;
    CMSH msh;
    int splitFailures = 0;
    readMessageHeader(folder.ctx, msh, QString::fromLatin1(c.message),
                      [&](const OvError&) { ++splitFailures; });
    EXPECT_EQ(folder.ctx.ResultText, QString::fromLatin1(c.resultText));
    EXPECT_EQ(folder.ctx.Event, QString::fromLatin1(c.event));
    EXPECT_EQ(splitFailures, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParserHeaderTest,
    ::testing::Values(
        HeaderCase{"EventInMshAndEvn", "MSH|^~\\&|A|B|C|D|T||ADT^A01|1|P|2.3\rEVN|A01|T", "",
                   "A01"},
        HeaderCase{"EvnEventEmpty", "MSH|^~\\&|A|B|C|D|T||ADT^A01|1|P|2.3\rEVN||T", "", "A01"},
        HeaderCase{"EvnEventOtherCase", "MSH|^~\\&|A|B|C|D|T||ADT^a01|1|P|2.3\rEVN|a01|T", "",
                   "A01"},
        HeaderCase{"EvnDiffers", "MSH|^~\\&|A|B|C|D|T||ADT^A01|1|P|2.3\rEVN|A02|T",
                   "Error: Event in MSH(A01) and EVN(A02) are different. \r\n", "A01"},
        HeaderCase{"MessageStructureIsNotPartOfTheEvent",
                   "MSH|^~\\&|A|B|C|D|T||ADT^A01^ADT_A01|1|P|2.5\rEVN|A01|T", "", "A01"},
        HeaderCase{"EventFromEvnAsWritten", "MSH|^~\\&|A|B|C|D|T||ADT|1|P|2.3\rEVN|a03|T", "",
                   "a03"},
        HeaderCase{"EventFromEvnEvenAfterScheduling", "MSH|^~\\&|A|B|C|D|T||ADT|1|P|2.3\rEVN|A03|T",
                   "", "A03", "S12"},
        HeaderCase{"SchedulingNeedsNoEvn", "MSH|^~\\&|A|B|C|D|T||SIU^S12|1|P|2.3\rSCH|1", "",
                   "S12"},
        HeaderCase{"MissingEvn", "MSH|^~\\&|A|B|C|D|T||ADT^A01|1|P|2.3\rPID|1",
                   "Error: The second line isn't EVN or doesn't have enough information. \r\n",
                   "A01"},
        HeaderCase{"EvnWithoutFields", "MSH|^~\\&|A|B|C|D|T||ADT^A01|1|P|2.3\rEVN",
                   "Error: The second line isn't EVN or doesn't have enough information. \r\n",
                   "A01"},
        HeaderCase{"OnlyMsh", "MSH|^~\\&|A|B|C|D|T||ADT^A01|1|P|2.3",
                   "Error: The second line isn't EVN or doesn't have enough information. \r\n",
                   "A01"},
        HeaderCase{"MissingEvent", "MSH|^~\\&|A|B|C|D|T||ADT^|1|P|2.3\rEVN|A01|T",
                   "Error: Missing Event. \r\n", ""},
        HeaderCase{"ShortMshFreshStart", "MSH|^~\\&|A|B|C|D|T",
                   "Error: The first line isn't MSH or doesn't have enough information. \r\n"
                   "Error: All delimeters must have a value. \r\n",
                   ""},
        HeaderCase{"ShortMshKeepsPreviousEventAndDelimiters", "MSH|^~\\&|A|B|C|D|T",
                   "Error: The first line isn't MSH or doesn't have enough information. \r\n",
                   "A08", "A08", Usual},
        HeaderCase{"FirstLineNotMsh", "PID|1|2|3|4|5|6|7|8|9|10\rEVN|A01",
                   "Error: The first line isn't MSH or doesn't have enough information. \r\n",
                   "A01", "A01", Usual},
        HeaderCase{"MshInLowerCase", "msh|^~\\&|A|B|C|D|T||ADT^A01|1|P|2.3\rEVN|A01|T", "", "A01"},
        HeaderCase{"EmptyDelimiter", "MSH|^~|A|B|C|D|T||ADT^A01|1|P|2.3\rEVN|A01|T",
                   "Error: All delimeters must have a value. \r\n", "A01"},
        HeaderCase{"EmptyEncodingCharacters", "MSH||A|B|C|D|T||ADT^A01|1|P|2.3\rEVN|A01|T",
                   "Error: All delimeters must have a value. \r\n", ""},
        HeaderCase{"LfLineEnds", "MSH|^~\\&|A|B|C|D|T||ADT^A04|1|P|2.3\nEVN|A04|T\n", "", "A04"},
        HeaderCase{"CrLfAndBlankLines",
                   "\r\nMSH|^~\\&|A|B|C|D|T||ADT^A04|1|P|2.3\r\n\r\nEVN|A04|T\r\n", "", "A04"},
        HeaderCase{"OtherFieldSeparator", "MSH#^~\\&#A#B#C#D#T##ADT^A02#1#P#2.3\rEVN#A02#T", "",
                   "A02"}),
    CaseName());

struct DelimiterCase
{
    const char* name;
    const char* message;
    Delimiters delimiters;
};

class ParserDelimiterTest : public ::testing::TestWithParam<DelimiterCase>
{
};

TEST_P(ParserDelimiterTest, ReadsSeparatorsFromMsh)
{
    ProgramFolder folder;
    CMSH msh;
    readMessageHeader(folder.ctx, msh, QString::fromLatin1(GetParam().message), {});
    const Delimiters& want = GetParam().delimiters;
    const Delimiters& got = folder.ctx.delimiters;
    EXPECT_EQ(got.field, want.field);
    EXPECT_EQ(got.component, want.component);
    EXPECT_EQ(got.repetition, want.repetition);
    EXPECT_EQ(got.escape, want.escape);
    EXPECT_EQ(got.subComponent, want.subComponent);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParserDelimiterTest,
    ::testing::Values(
        DelimiterCase{"Usual", "MSH|^~\\&|A|B|C|D|T||ADT^A01|1\rEVN|A01", Usual},
        DelimiterCase{
            "Alternative", "MSH#*+!$#A#B#C#D#T##ADT*A01#1\rEVN#A01", {"#", "*", "+", "!", "$"}},
        // Three characters: the last is escape and sub-component separator.
        DelimiterCase{
            "ThreeCharacters", "MSH|^~&|A|B|C|D|T||ADT^A01|1\rEVN|A01", {"|", "^", "~", "&", "&"}},
        // HL7 2.7 truncation character after the four.
        DelimiterCase{"TruncationCharacter", "MSH|^~\\&#|A|B|C|D|T||ADT^A01|1\rEVN|A01", Usual},
        // A rejected first line still gives its field separator.
        DelimiterCase{"RejectedLineKeepsOnlyFieldSeparator", "XYZ!^~\\&", {"!", "", "", "", ""}}),
    CaseName());

TEST(ParserHeaderFillTest, MainMshIsFilledEvenWhenTheLineIsRejected)
{
    ProgramFolder folder;
    CMSH msh;
    msh.CountryCode = QStringLiteral("CA");
    readMessageHeader(folder.ctx, msh, QStringLiteral("MSH|^~\\&|REG|HOSP|OV|SITE|T1"), {});
    EXPECT_TRUE(folder.ctx.ResultText.startsWith("Error: The first line isn't MSH"));
    EXPECT_EQ(msh.Encoding_Characters, "^~\\&");
    EXPECT_EQ(msh.SendingApplication, "REG");
    EXPECT_EQ(msh.RecievingFacility, "SITE");
    EXPECT_EQ(msh.MessageTime, "T1");
    EXPECT_EQ(msh.MessageType, "") << "slots the line did not fill are empty";
    EXPECT_EQ(msh.CountryCode, "CA") << "Init_MSH leaves CountryCode alone";

    readMessageHeader(folder.ctx, msh,
                      QStringLiteral("MSH|^~\\&|A|B|C|D|T||ADT^A01|77|P|2.3|||AL|NE\rEVN|A01"), {});
    EXPECT_EQ(msh.MessageControlID, "77");
    EXPECT_EQ(msh.VersionID, "2.3");
    EXPECT_EQ(msh.AcceptAckType, "AL");
    EXPECT_EQ(msh.AppliAckType, "NE");
}

TEST(ParserHeaderFillTest, TooManyFieldsInMshIsReportedAndRejected)
{
    ProgramFolder folder;
    CMSH msh;
    QString line = QStringLiteral("MSH|^~\\&|A|B|C|D|T||ADT^A01|1");
    for (int i = 0; i < 500; ++i)
        line += QStringLiteral("|x");
    int failures = 0;
    readMessageHeader(folder.ctx, msh, line + QStringLiteral("\rEVN|A01"),
                      [&](const OvError&) { ++failures; });
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(folder.ctx.ResultText.startsWith(
        "Error: The first line isn't MSH or doesn't have enough information. \r\n"));
    EXPECT_EQ(msh.SendingApplication, "");
}

TEST(ParserHeaderFillTest, ReturnsWholeMessageWithCrLineEnds)
{
    ProgramFolder folder;
    CMSH msh;
    const QString text = readMessageHeader(
        folder.ctx, msh, QStringLiteral("MSH|^~\\&|A|B|C|D|T||ADT^A01|1\r\nEVN|A01\r\nPID|1"), {});
    EXPECT_EQ(text, "MSH|^~\\&|A|B|C|D|T||ADT^A01|1\rEVN|A01\rPID|1");
}

} // namespace
