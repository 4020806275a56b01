/*
 * Checks the header stage a message passes before its rows are built. readMessageHeader takes MSH
 * from text or raw bytes: its delimiters, its character set and its fields by position.
 * checkMessageHeader then judges MSH and the line after it against a MessageContext, writing
 * errors to ResultText and the event to Event. Each test starts from a fresh ProgramFolder
 * context, so only what a case seeds, such as a previous event or delimiters, carries in. Several
 * tests read the same input both as bytes and as text and expect one reading.
 */
#include "parse/HeaderChecks.h"
#include "parse/MessageHeader.h"
#include "parse/ParseString.h"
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

// The standard set in Delimiters' order: field, component, repetition, escape, sub-component. It
// is the expected reading of MSH|^~\& and the delimiters a previous message can leave in the
// context.
const Delimiters Usual{"|", "^", "~", "\\", "&"};

// The header read once, then checked, as a message goes through the listener
// and the parser.
QString readAndCheck(MessageContext& ctx, const QString& text, const SplitErrorHandler& onError,
                     MessageHeader* read = nullptr)
{
    // Reading is given whatever delimiters the context holds now, either the fresh default or
    // those a seeded previous message left, and the check then works on that same header.
    const MessageHeader header = readMessageHeader(text, ctx.delimiters);
    // Copied out before the check runs, so the caller gets the header exactly as read; only the
    // fill tests ask for it.
    if (read)
        *read = header;
    // Errors go to ctx.ResultText and split overflows to onError; the returned text is the whole
    // message with CR line ends, as ReturnsWholeMessageWithCrLineEnds expects.
    return checkMessageHeader(ctx, header, text, onError);
}

// One row of the event table; resultText is the exact text expected in ResultText, empty when the
// header is accepted.
struct HeaderCase
{
    const char* name;
    const char* message;
    const char* resultText;
    const char* event;              // Event afterwards
    const char* previousEvent = ""; // Event left by the previous message
    // Delimiters left by the previous message; left default, the context is a fresh start, which
    // is what sets ShortMshFreshStart apart from ShortMshKeepsDelimitersNotThePreviousEvent.
    Delimiters previousDelimiters = {};
};

class ParserHeaderTest : public ::testing::TestWithParam<HeaderCase>
{
};

TEST_P(ParserHeaderTest, ChecksMshAndEvnAndFindsTheEvent)
{
    const HeaderCase& c = GetParam();
    ProgramFolder folder;
    // Seed the context as a previous message would leave it, so cases can show which of Event and
    // delimiters a new header keeps or clears.
    folder.ctx.Event = QString::fromLatin1(c.previousEvent);
    folder.ctx.delimiters = c.previousDelimiters;
    // Every case expects zero: even a rejected header must not overflow a split table.
    int splitFailures = 0;
    readAndCheck(folder.ctx, QString::fromLatin1(c.message),
                 [&](const OvError&) { ++splitFailures; });
    // Compared whole, so the order of error lines and each line's trailing space and CR LF matter;
    // ShortMshFreshStart expects its two errors in that sequence.
    EXPECT_EQ(folder.ctx.ResultText, QString::fromLatin1(c.resultText));
    EXPECT_EQ(folder.ctx.Event, QString::fromLatin1(c.event));
    EXPECT_EQ(splitFailures, 0);
}

// MSH-9's second component gives the event, upper-cased (ADT^a01 gives A01); when MSH-9 has no
// component at all, EVN-1 gives it as written (a03). ADT^ with an empty component is Missing Event
// even though EVN holds A01. A differing EVN event is reported while MSH's is kept. SIU needs no
// EVN. SFT lines, in either case, are skipped before EVN, but SFTX is not. A line that fails for
// lack of EVN still keeps MSH's event.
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
        // A refused header leaves no event: the previous message's is not this one's.
        HeaderCase{"ShortMshKeepsDelimitersNotThePreviousEvent", "MSH|^~\\&|A|B|C|D|T",
                   "Error: The first line isn't MSH or doesn't have enough information. \r\n", "",
                   "A08", Usual},
        HeaderCase{"FirstLineNotMsh", "PID|1|2|3|4|5|6|7|8|9|10\rEVN|A01",
                   "Error: The first line isn't MSH or doesn't have enough information. \r\n", "",
                   "A01", Usual},
        HeaderCase{
            "MissingEvnFromEvnKeepsNoPreviousEvent", "MSH|^~\\&|A|B|C|D|T||ADT|1|P|2.3\rPID|1",
            "Error: The second line isn't EVN or doesn't have enough information. \r\n", "", "A08"},
        // HL7 v2.5 software segments come between MSH and EVN.
        HeaderCase{"SoftwareSegmentBeforeEvn",
                   "MSH|^~\\&|A|B|C|D|T||ADT^A01|1|P|2.5\rSFT|Vendor|1.0|Prod\rEVN|A01|T", "",
                   "A01"},
        HeaderCase{"SoftwareSegmentsBeforeEvnGiveItsEvent",
                   "MSH|^~\\&|A|B|C|D|T||ADT|1|P|2.5\rSFT|V1\rsft|V2\rEVN|A03|T", "", "A03"},
        HeaderCase{
            "SoftwareSegmentThenNoEvn", "MSH|^~\\&|A|B|C|D|T||ADT^A01|1|P|2.5\rSFT|Vendor\rPID|1",
            "Error: The second line isn't EVN or doesn't have enough information. \r\n", "A01"},
        HeaderCase{"SegmentNamedLikeSftIsNotSkipped",
                   "MSH|^~\\&|A|B|C|D|T||ADT^A01|1|P|2.5\rSFTX|1\rEVN|A01|T",
                   "Error: The second line isn't EVN or doesn't have enough information. \r\n",
                   "A01"},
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

// One delimiter-reading case; delimiters is the full expected set in Delimiters' order.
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
    // Held as bytes so the same input also goes through the byte overload of readMessageHeader,
    // which the loop below compares with the parser's reading.
    const QByteArray bytes(GetParam().message);
    readAndCheck(folder.ctx, QString::fromLatin1(bytes), {});
    const Delimiters& want = GetParam().delimiters;
    // The parser's, and the header the listener reads from the bytes for the
    // acknowledgement: the same reading.
    for (const Delimiters& got : {folder.ctx.delimiters, readMessageHeader(bytes, {}).delimiters}) {
        EXPECT_EQ(got.field, want.field);
        EXPECT_EQ(got.component, want.component);
        EXPECT_EQ(got.repetition, want.repetition);
        EXPECT_EQ(got.escape, want.escape);
        EXPECT_EQ(got.subComponent, want.subComponent);
    }
}

// Alternative shows that each delimiter is taken by its position after MSH, whatever the
// character. TruncationCharacter shows that a fifth encoding character does not shift the four
// before it.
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

// MSH|^~\&|REG|HOSP|OV|SITE|T1 ends at MSH-7, too short to accept, yet its fields are still placed
// by position.
TEST(ParserHeaderFillTest, HeaderFieldsAreFilledEvenWhenTheLineIsRejected)
{
    ProgramFolder folder;
    MessageHeader header;
    readAndCheck(folder.ctx, QStringLiteral("MSH|^~\\&|REG|HOSP|OV|SITE|T1"), {}, &header);
    EXPECT_TRUE(folder.ctx.ResultText.startsWith("Error: The first line isn't MSH"));
    EXPECT_FALSE(header.recognised);
    // MSH-1 is the field separator itself, so the split tokens map ^~\& to MSH-2, REG to MSH-3,
    // HOSP to MSH-4, OV to MSH-5, SITE to MSH-6 and T1 to MSH-7.
    const CMSH& msh = header.msh;
    EXPECT_EQ(msh.Encoding_Characters, "^~\\&");
    EXPECT_EQ(msh.SendingApplication, "REG");
    EXPECT_EQ(msh.RecievingFacility, "SITE");
    EXPECT_EQ(msh.MessageTime, "T1");
    EXPECT_EQ(msh.MessageType, "") << "slots the line did not fill are empty";

    // Counted from A as MSH-3: 77 is MSH-10, P MSH-11, 2.3 MSH-12, then two empty fields, AL at
    // MSH-15, NE at MSH-16 and CA at MSH-17.
    const CMSH full =
        readMessageHeader(u"MSH|^~\\&|A|B|C|D|T||ADT^A01|77|P|2.3|||AL|NE|CA\rEVN|A01", Usual).msh;
    EXPECT_EQ(full.MessageControlID, "77");
    EXPECT_EQ(full.VersionID, "2.3");
    EXPECT_EQ(full.AcceptAckType, "AL");
    EXPECT_EQ(full.AppliAckType, "NE");
    EXPECT_EQ(full.CountryCode, "") << "Init_MSH leaves CountryCode alone";
}

TEST(ParserHeaderFillTest, TooManyFieldsInMshIsReportedAndRejected)
{
    ProgramFolder folder;
    MessageHeader header;
    QString line = QStringLiteral("MSH|^~\\&|A|B|C|D|T||ADT^A01|1");
    // The eleven tokens before the loop plus 500 more make 511, past the field table's 500 slots.
    for (int i = 0; i < 500; ++i)
        line += QStringLiteral("|x");
    int failures = 0;
    readAndCheck(
        folder.ctx, line + QStringLiteral("\rEVN|A01"), [&](const OvError&) { ++failures; },
        &header);
    // The overflow is reported once, and the line is then refused as a bad first line.
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(folder.ctx.ResultText.startsWith(
        "Error: The first line isn't MSH or doesn't have enough information. \r\n"));
    // Unlike the short line above, an overflowing line fills no fields: the failed split leaves
    // the table empty.
    EXPECT_EQ(header.msh.SendingApplication, "");
}

// CR LF pairs become CR, and the last line keeps no line end because it had none.
TEST(ParserHeaderFillTest, ReturnsWholeMessageWithCrLineEnds)
{
    ProgramFolder folder;
    const QString text = readAndCheck(
        folder.ctx, QStringLiteral("MSH|^~\\&|A|B|C|D|T||ADT^A01|1\r\nEVN|A01\r\nPID|1"), {});
    EXPECT_EQ(text, "MSH|^~\\&|A|B|C|D|T||ADT^A01|1\rEVN|A01\rPID|1");
}

// The header line is the first line the parser reads: blank lines skipped,
// LF line ends taken as CR, but a lone LF in a text of CR LF pairs is data.
// Read from the bytes or from the text, the header is the same.
struct HeaderLineCase
{
    const char* name;
    QByteArray message;
    const char* controlId;    // MSH-10
    const char* processingId; // MSH-11
};

// Lets gtest name a failing parameter by its case name instead of printing the raw QByteArray.
void PrintTo(const HeaderLineCase& c, std::ostream* os)
{
    *os << c.name;
}

class MessageHeaderLineTest : public ::testing::TestWithParam<HeaderLineCase>
{
};

TEST_P(MessageHeaderLineTest, ReadsTheFirstLineAsTheParserDoes)
{
    const HeaderLineCase& c = GetParam();
    const QString text = QString::fromLatin1(c.message);
    // The parser's own path: normalise the line ends, then take the first non-empty line.
    QStringView rest = normaliseLineEnds(text);
    const QString parserLine = GetLine(rest).toString();
    // Only contains, because the line holds all of MSH; in LoneLfAmongCrLfIsData the id itself
    // carries the LF.
    EXPECT_TRUE(parserLine.contains(QString::fromLatin1(c.controlId)));
    // The byte overload and the text overload must agree on every case.
    for (const MessageHeader& h :
         {readMessageHeader(c.message, Usual), readMessageHeader(text, Usual)}) {
        EXPECT_TRUE(h.recognised);
        EXPECT_EQ(h.msh.MessageControlID, QString::fromLatin1(c.controlId));
        EXPECT_EQ(h.msh.ProcessingID, QString::fromLatin1(c.processingId));
    }
}

// With CR LF pairs in the text, the LF after 42 is data, so MSH-10 is "42\n" and the P after it is
// still MSH-11.
INSTANTIATE_TEST_SUITE_P(
    Cases, MessageHeaderLineTest,
    ::testing::Values(
        HeaderLineCase{"CrLineEnds", "MSH|^~\\&|A|B|C|D|T||ADT^A01|42|P\rEVN|A01\r", "42", "P"},
        HeaderLineCase{"LeadingBlankLines", "\r\n\r\nMSH|^~\\&|A|B|C|D|T||ADT^A01|42|P\r\nEVN|A01",
                       "42", "P"},
        HeaderLineCase{"LfLineEnds", "\nMSH|^~\\&|A|B|C|D|T||ADT^A01|42|P\nEVN|A01\n", "42", "P"},
        HeaderLineCase{"LoneLfAmongCrLfIsData",
                       "MSH|^~\\&|A|B|C|D|T||ADT^A01|42\n|P\r\nEVN|A01\r\n", "42\n", "P"}),
    [](const auto& info) { return std::string(info.param.name); });

// MSH-18 decides how the header's own fields are decoded, and it is read by
// the same rules as every other field.
struct CharsetCase
{
    const char* name;
    QByteArray message;
    const char* characterSet; // MSH-18 as read
    // The codec chosen from MSH-18; Latin1 is what the cases expect when MSH-18 is empty or there
    // is no header.
    MessageCodec::Charset charset;
    const char* application; // MSH-3 decoded, UTF-8 here
};

void PrintTo(const CharsetCase& c, std::ostream* os)
{
    *os << c.name;
}

class MessageHeaderCharsetTest : public ::testing::TestWithParam<CharsetCase>
{
};

TEST_P(MessageHeaderCharsetTest, ReadsTheCharacterSetAndDecodesTheHeaderByIt)
{
    const CharsetCase& c = GetParam();
    // Read from raw bytes with no delimiters given, so both the field separator and MSH-18 have to
    // come from the line itself before MSH-3 can be decoded.
    const MessageHeader h = readMessageHeader(c.message, {});
    EXPECT_EQ(h.characterSet, QString::fromLatin1(c.characterSet));
    EXPECT_EQ(h.charset, c.charset);
    EXPECT_EQ(h.msh.SendingApplication, QString::fromUtf8(c.application));
}

using CS = MessageCodec::Charset;
// In ...|2.5||||||X, 2.5 is MSH-12 and the five empty fields run from MSH-13 to MSH-17, so X is
// MSH-18. The Utf8 and Latin1 cases expect the same decoded application from different bytes, so
// the decoding must follow MSH-18. A trailing blank and lower case are accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, MessageHeaderCharsetTest,
    ::testing::Values(
        CharsetCase{"Utf8",
                    "MSH|^~\\&|Andr\xc3\xa9|B|C|D|T||ADT^A01|1|P|2.5||||||UNICODE UTF-8\rPID|1\r",
                    "UNICODE UTF-8", CS::Utf8, "Andr\xc3\xa9"},
        CharsetCase{"Latin1", "MSH|^~\\&|Andr\xe9|B|C|D|T||ADT^A01|1|P|2.5||||||8859/1|en\r",
                    "8859/1", CS::Latin1, "Andr\xc3\xa9"},
        CharsetCase{"Absent", "MSH|^~\\&|A|B|C|D|T||ADT^A01|1|P|2.3\r", "", CS::Latin1, "A"},
        // The first repetition names the message's own character set.
        CharsetCase{"Repeated", "MSH|^~\\&|A|B|C|D|T||ADT^A01|1|P|2.5||||||UNICODE UTF-8~8859/1\r",
                    "UNICODE UTF-8", CS::Utf8, "A"},
        CharsetCase{"OtherFieldSeparatorAndCase",
                    "MSH#^~\\&#A#B#C#D#T##ADT^A01#1#P#2.5######unicode utf-8 \n", "unicode utf-8",
                    CS::Utf8, "A"},
        CharsetCase{"LowerCaseMsh", "msh|^~\\&|A|B|C|D|T||ADT^A01|1|P|2.5||||||UNICODE UTF-8\r",
                    "UNICODE UTF-8", CS::Utf8, "A"},
        CharsetCase{"AfterBlankLines",
                    "\r\n\r\nMSH|^~\\&|A|B|C|D|T||ADT^A01|1|P|2.5||||||UNICODE UTF-8\r\n",
                    "UNICODE UTF-8", CS::Utf8, "A"},
        // Not a header: nothing to go by.
        CharsetCase{"NoHeader", "PID|1||||||||||||||||||UNICODE UTF-8\r", "", CS::Latin1, ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
