/*
 * Tests the splitting under the import rows. ParseString fills a 1-based slot table and reports
 * overflow through a SplitErrorHandler. GetLine and normaliseLineEnds cut text into CR-ended
 * lines. CSegment counts segment ids and KnownSegments decides which ids are kept.
 * ImportRowBuilder combines these to turn a message into ImportRow values in order. buildRows
 * wires a fresh Splitter, KnownSegments and row vector into a builder for each call, so each row
 * case compares one build's whole output.
 */
#include "parse/CSegment.h"
#include "parse/ImportRowBuilder.h"
#include "parse/MessageHeader.h"
#include "parse/ParseString.h"
#include "support/CaseNames.h"
#include "support/ImportRowPrinter.h"
#include "support/QtPrinters.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <ostream>
#include <vector>

using namespace ovhl7;

namespace {

using ovhl7::test::CaseName;
using ovhl7::test::PrintTo;

// Arguments follow ImportRow's brace order: occurrence, segment id, sequence (the field number),
// data, component, sub-component. The sub-component index is 0 when the component has none, as the
// SubComponents case shows.
ImportRow R(int occ, const char* seg, int seq, const char* data, int sub = 1, int tri = 0)
{
    return ImportRow{static_cast<qint16>(occ),  QString::fromLatin1(seg), static_cast<qint16>(seq),
                     QString::fromLatin1(data), static_cast<qint16>(sub), static_cast<qint16>(tri)};
}

const Delimiters Usual{"|", "^", "~", "\\", "&"};
// The ids a build keeps; ZZZ is absent, which UnknownSegmentsSkipped relies on.
const QStringList UsualKnown{"MSH", "EVN", "PID", "PV1", "NK1", "NTE", "DG1", "OBX", "AL1", "ZXX"};

// Splits with a recorder for overflow reports.
struct Splitter
{
    int failures = 0;
    // Overflow is the only failure these tests allow; a report with any other number fails where
    // it is made.
    SplitErrorHandler handler = [this](const OvError& e) {
        EXPECT_EQ(e.number(), ErrorNumbers::SubscriptOutOfRange);
        ++failures;
    };
};

// Numbers 1 to count joined by the delimiter, so after a successful split slot k holds k;
// tokens('|', 3) gives "1|2|3".
QString tokens(QChar delimiter, int count)
{
    QStringList parts;
    for (int i = 1; i <= count; ++i)
        parts << QString::number(i);
    return parts.join(delimiter);
}

// ParseString ----------------------------------------------------------------

struct SplitCase
{
    const char* name;
    const char* text;
    const char* delimiter;
    // Expected contents of slots 1 to n, in order.
    std::vector<const char*> tokens;
};

class ParserSplitTest : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P(ParserSplitTest, TokensGoToSlotsFromOne)
{
    const SplitCase& c = GetParam();
    Splitter s;
    PartTable table;
    const QString text = QString::fromLatin1(c.text);
    // Returns the number of slots filled; table.count() must agree with it.
    const qint16 n = ParseString(text, table, QString::fromLatin1(c.delimiter), s.handler);
    ASSERT_EQ(n, static_cast<qint16>(c.tokens.size()));
    EXPECT_EQ(table.count(), n);
    // Slots are numbered from 1, so token k sits in slot k.
    for (int k = 1; k <= n; ++k)
        EXPECT_EQ(table[k], QLatin1StringView(c.tokens[k - 1])) << "slot " << k;
    EXPECT_TRUE(table[0].isEmpty()) << "slot 0 is never used";
    EXPECT_TRUE(table[n + 1].isEmpty());
    EXPECT_EQ(s.failures, 0);
}

// A trailing delimiter ends the last token without opening an empty one, but an empty token before
// it is still kept, so a|| gives a and one empty slot. A lone delimiter therefore gives one empty
// slot. Empty text gives none, and an empty delimiter leaves the whole text in slot 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParserSplitTest,
    ::testing::Values(SplitCase{"Plain", "a|b|c", "|", {"a", "b", "c"}},
                      SplitCase{"AdjacentGiveEmpty", "a||c", "|", {"a", "", "c"}},
                      SplitCase{"TrailingGivesNoEmptyLast", "a|b|", "|", {"a", "b"}},
                      SplitCase{"EmptyThenTrailing", "a||", "|", {"a", ""}},
                      SplitCase{"LoneDelimiter", "|", "|", {""}},
                      SplitCase{"LeadingDelimiter", "|a", "|", {"", "a"}},
                      SplitCase{"NoDelimiter", "abc", "|", {"abc"}},
                      SplitCase{"EmptyText", "", "|", {}},
                      SplitCase{"EmptyDelimiterKeepsWhole", "a|b", "", {"a|b"}}),
    CaseName());

struct CapacityCase
{
    const char* name;
    bool fields; // Fields (500 slots) or a part table (100 slots)
    int tokenCount;
    bool trailingDelimiter;
    // The count ParseString must return: the token count, or 0 when some token finds no slot.
    int expected;
};

class ParserCapacityTest : public ::testing::TestWithParam<CapacityCase>
{
};

TEST_P(ParserCapacityTest, TokenBeyondLastSlotFailsWithZero)
{
    const CapacityCase& c = GetParam();
    Splitter s;
    FieldTable fields;
    PartTable parts;
    // Both tables go through the SplitTable base, so one test covers both capacities.
    SplitTable& table = c.fields ? static_cast<SplitTable&>(fields) : parts;
    // Fills slots 1 and 2 first, so a failed split is seen emptying the table, not merely leaving
    // it untouched.
    ParseString(QStringLiteral("x|y"), table, QStringLiteral("|"), s.handler); // left-overs
    QString text = tokens(u'|', c.tokenCount);
    // After exactly 500 tokens, a trailing delimiter opens no 501st token, so the text still fits.
    if (c.trailingDelimiter)
        text += u'|';
    EXPECT_EQ(ParseString(text, table, QStringLiteral("|"), s.handler), c.expected);
    // An overflow is reported exactly once; a split that fits reports nothing.
    EXPECT_EQ(s.failures, c.expected == 0 ? 1 : 0);
    if (c.expected == 0)
        EXPECT_TRUE(table[1].isEmpty()) << "a failed split leaves the table empty";
    else
        EXPECT_EQ(table[c.expected], QString::number(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, ParserCapacityTest,
                         ::testing::Values(CapacityCase{"Fields500", true, 500, false, 500},
                                           CapacityCase{"Fields500Trailing", true, 500, true, 500},
                                           CapacityCase{"Fields501", true, 501, false, 0},
                                           CapacityCase{"Parts100", false, 100, false, 100},
                                           CapacityCase{"Parts101", false, 101, false, 0}),
                         CaseName());

// GetLine --------------------------------------------------------------------

TEST(ParserLineTest, GetLineSkipsEmptyLinesAndTakesTheLastWithoutCr)
{
    struct
    {
        const char* text;
        std::vector<const char*> lines;
    } cases[] = {
        {"A\rB", {"A", "B"}},
        {"A\rB\r", {"A", "B"}},
        {"\r\rA\r\r\rB", {"A", "B"}},
        {"A\n\rB", {"A\n", "B"}}, // only CR ends a line here
        {"\r\r", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        QStringView rest = text;
        std::vector<QString> got;
        // Only CRs left, as in "\r\r", gives an empty view, which is not counted as a line.
        while (!rest.isEmpty()) {
            const QStringView line = GetLine(rest);
            if (!line.isEmpty())
                got.push_back(line.toString());
        }
        ASSERT_EQ(got.size(), c.lines.size()) << c.text;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], QLatin1StringView(c.lines[i])) << c.text;
    }
}

TEST(ParserLineTest, LineEndsBecomeCr)
{
    struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"A\rB", "A\rB"},
        {"A\nB\n", "A\rB\r"},
        {"A\r\nB\r\n", "A\rB\r"},
        // CR LF anywhere: only the pairs change, a lone LF stays data.
        {"A\r\nB\nC", "A\rB\nC"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normaliseLineEnds(QString::fromLatin1(c.in)), QLatin1StringView(c.out)) << c.in;
}

// CSegment -------------------------------------------------------------------

TEST(ParserSegmentCountTest, CountsIgnoreCaseAndNeverGoBelowZero)
{
    CSegment seg;
    EXPECT_EQ(seg.Search(u"NTE"), 0);
    // Add returns the new count, and ids match without regard to case.
    EXPECT_EQ(seg.Add(u"nte"), 1);
    EXPECT_EQ(seg.Add(u"NTE"), 2);
    EXPECT_EQ(seg.Search(u"Nte"), 2);
    seg.Subtract(u"NTE");
    EXPECT_EQ(seg.Search(u"NTE"), 1);
    seg.Subtract(u"NTE");
    // The third Subtract meets a count of 0 and leaves it there.
    seg.Subtract(u"NTE");
    EXPECT_EQ(seg.Search(u"NTE"), 0);
    // A count back at zero starts again from one.
    EXPECT_EQ(seg.Add(u"NTE"), 1);
    seg.Subtract(u"OBX"); // no entry: nothing happens
    EXPECT_EQ(seg.Add(u"OBX"), 1);
}

TEST(ParserSegmentCountTest, FiftyIdsAreNumberedAndNoMore)
{
    CSegment seg;
    // MaxIds distinct ids fill the table, each counted once.
    for (int i = 0; i < CSegment::MaxIds; ++i)
        EXPECT_EQ(seg.Add(QStringLiteral("Z%1").arg(i)), 1);
    // The next new id gets no entry: Add returns 0 and Search then finds nothing.
    EXPECT_EQ(seg.Add(u"ZZZ"), 0);
    EXPECT_EQ(seg.Search(u"ZZZ"), 0);
    EXPECT_EQ(seg.Add(u"Z7"), 2) << "ids already numbered go on counting";
}

// Known segment ids ---------------------------------------------------------

TEST(ParserKnownSegmentsTest, MatchIgnoringCaseAndTheDatabasesBlanks)
{
    // Entries are trimmed and matched without case; the empty entry does not make an empty id
    // known.
    const KnownSegments known(QStringList{"PID ", " nte", "ZLONG", "A", ""});
    for (const char* id : {"PID", "pid", "NTE", "Nte", "ZLONG", "zlong", "A", "a"})
        EXPECT_TRUE(known.contains(QString::fromLatin1(id))) << id;
    // Only whole ids match: prefixes and longer ids fail, and the looked-up id is not trimmed, so
    // " PID" is not PID.
    for (const char* id : {"PI", "PIDX", "ZLONGER", "ZLON", "B", "", " PID"})
        EXPECT_FALSE(known.contains(QString::fromLatin1(id))) << id;
    // A NUL in front is not skipped either.
    EXPECT_FALSE(known.contains(QString(QChar(0)) + QStringLiteral("A")));
}

// Import rows ----------------------------------------------------------------

struct RowsCase
{
    const char* name;
    const char* message; // lines ended by CR
    std::vector<ImportRow> rows;
    // Usual unless a case sets its own, as NonDefaultDelimiters does.
    Delimiters delimiters = Usual;
};

// Each call gets its own Splitter, so failures counts only this build; the rows are copied into a
// std::vector to compare with the cases.
std::vector<ImportRow> buildRows(const QString& text, const Delimiters& d, const QStringList& known,
                                 int* failures = nullptr)
{
    Splitter s;
    KnownSegments segments(known);
    QVector<ImportRow> rows;
    ImportRowBuilder builder(d, segments, rows, s.handler);
    builder.build(text);
    if (failures)
        *failures = s.failures;
    return std::vector<ImportRow>(rows.begin(), rows.end());
}

class ParserTest : public ::testing::TestWithParam<RowsCase>
{
};

TEST_P(ParserTest, StoresOneRowPerValue)
{
    const RowsCase& c = GetParam();
    int failures = 0;
    EXPECT_EQ(buildRows(QString::fromLatin1(c.message), c.delimiters, UsualKnown, &failures),
              c.rows);
    EXPECT_EQ(failures, 0);
}

// PID|1||C100^^^HOSP~C200 shows the method: field 3 splits into two repetitions; the first gives
// components 1 and 4, skipping the empty ones, at occurrence 1, and the second becomes occurrence
// 2. DG1 set ids are kept as given, a missing one is numbered by order, and X or 0 counts as 1.
// NTE lines with a field 1 all stay at occurrence 1. A sub-component separator splits only inside
// a component-split value.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParserTest,
    ::testing::Values(
        RowsCase{"RepetitionsBecomeOccurrences",
                 "PID|1||C100^^^HOSP~C200",
                 {R(1, "PID", 1, "1"), R(1, "PID", 3, "C100", 1), R(1, "PID", 3, "HOSP", 4),
                  R(2, "PID", 3, "C200", 1)}},
        RowsCase{"SegmentsWithoutSetIdNumberedByOrder",
                 "NTE||first\rNTE||second\rNTE||third",
                 {R(1, "NTE", 2, "first"), R(2, "NTE", 2, "second"), R(3, "NTE", 2, "third")}},
        RowsCase{"SubComponents",
                 "ZXX||A&B^C",
                 {R(1, "ZXX", 2, "A", 1, 1), R(1, "ZXX", 2, "B", 1, 2), R(1, "ZXX", 2, "C", 2, 0)}},
        RowsCase{"SubComponentSeparatorWithoutComponentsStoredWhole",
                 "ZXX||A&B",
                 {R(1, "ZXX", 2, "A&B")}},
        RowsCase{"EmptyComponentsAndSubComponentsSkipped",
                 "ZXX||^B^^&x&",
                 {R(1, "ZXX", 2, "B", 2), R(1, "ZXX", 2, "x", 4, 2)}},
        RowsCase{"SetIdsKeptAsGiven",
                 "DG1|2|second\rDG1|1|first",
                 {R(2, "DG1", 1, "2"), R(2, "DG1", 2, "second"), R(1, "DG1", 1, "1"),
                  R(1, "DG1", 2, "first")}},
        RowsCase{"SetIdSegmentWithoutSetIdNumberedByOrder",
                 "OBX||a\rOBX||b",
                 {R(1, "OBX", 2, "a"), R(2, "OBX", 2, "b")}},
        RowsCase{
            "SetIdNotANumberOrZeroCountsAsOne",
            "PV1|X|a\rPV1|0|b",
            {R(1, "PV1", 1, "X"), R(1, "PV1", 2, "a"), R(1, "PV1", 1, "0"), R(1, "PV1", 2, "b")}},
        RowsCase{
            "OtherSegmentsWithField1AreOccurrenceOne",
            "NTE|1|a\rNTE|2|b",
            {R(1, "NTE", 1, "1"), R(1, "NTE", 2, "a"), R(1, "NTE", 1, "2"), R(1, "NTE", 2, "b")}},
        RowsCase{"Nk1KeepsOnlyFirstRepetition",
                 "NK1|1|Smith^Ann~Jones^Bob|SPO",
                 {R(1, "NK1", 1, "1"), R(1, "NK1", 2, "Smith", 1), R(1, "NK1", 2, "Ann", 2),
                  R(1, "NK1", 3, "SPO")}},
        RowsCase{"EmptyRepetitionsSkipped",
                 "PID|1||~A~~B~",
                 {R(1, "PID", 1, "1"), R(1, "PID", 3, "A"), R(2, "PID", 3, "B")}},
        RowsCase{"EmptySegmentWritesNothingAndDoesNotCount",
                 "NTE||a\rNTE|||\rNTE||^^\rNTE|\rNTE||b",
                 {R(1, "NTE", 2, "a"), R(2, "NTE", 2, "b")}},
        RowsCase{"UnknownSegmentsSkipped", "ZZZ||a\rNTE||b", {R(1, "NTE", 2, "b")}},
        RowsCase{
            "SegmentIdMatchedIgnoringCaseStoredAsWritten",
            "pid|1|x\rPID|2|y",
            {R(1, "pid", 1, "1"), R(1, "pid", 2, "x"), R(2, "PID", 1, "2"), R(2, "PID", 2, "y")}},
        RowsCase{"EscapeSequencesStoredAsReceived",
                 "NTE||a\\T\\b\\F\\c^\\S\\",
                 {R(1, "NTE", 2, "a\\T\\b\\F\\c", 1), R(1, "NTE", 2, "\\S\\", 2)}},
        RowsCase{"MshStoredOneFieldLower",
                 "MSH|^~\\&|REG|HOSP|||20240101||ADT^A01|123|P|2.3",
                 {R(1, "MSH", 1, "\\&"), R(1, "MSH", 2, "REG"), R(1, "MSH", 3, "HOSP"),
                  R(1, "MSH", 6, "20240101"), R(1, "MSH", 8, "ADT", 1), R(1, "MSH", 8, "A01", 2),
                  R(1, "MSH", 9, "123"), R(1, "MSH", 10, "P"), R(1, "MSH", 11, "2.3")}},
        RowsCase{"NonDefaultDelimiters",
                 "PID#1##C1*X~Y&Z+C2",
                 {R(1, "PID", 1, "1"), R(1, "PID", 3, "C1", 1), R(1, "PID", 3, "X~Y", 2, 1),
                  R(1, "PID", 3, "Z", 2, 2), R(2, "PID", 3, "C2", 1)},
                 Delimiters{"#", "*", "+", "\\", "&"}}),
    CaseName());

// The same message with any line ends and blank lines gives the same rows.
TEST(ParserLineEndsTest, LfCrLfAndBlankLinesParseLikeCr)
{
    const char* cr = "MSH|^~\\&|A|B|C|D|1||ADT^A01|9|P|2.3\rEVN|A01\rPID|1||C1~C2\rNTE||n1\r"
                     "NTE||n2";
    // The rows from the CR form are the reference; the ASSERT keeps two empty results from passing
    // as equal.
    const std::vector<ImportRow> expected = buildRows(QString::fromLatin1(cr), Usual, UsualKnown);
    ASSERT_FALSE(expected.empty());
    // Every CR becomes LF; the CR LF form replaces each CR with a pair.
    QString lf = QString::fromLatin1(cr).replace(u'\r', u'\n');
    QString crlf = QString::fromLatin1(cr).replace(QStringLiteral("\r"), QStringLiteral("\r\n"));
    // Each line is followed by a blank line, and one more CR LF ends the text.
    QString blank =
        QString::fromLatin1(cr).replace(QStringLiteral("\r"), QStringLiteral("\r\n\r\n")) +
        QStringLiteral("\r\n");
    // Each variant is normalised first, so buildRows always receives CR-ended text.
    for (const QString& variant : {lf, crlf, blank})
        EXPECT_EQ(buildRows(normaliseLineEnds(variant), Usual, UsualKnown), expected)
            << variant.toStdString();
}

TEST(ParserOverflowTest, LineWithTooManyFieldsIsSkippedAndReported)
{
    // NTE, an empty field and 500 numbered fields make 502 tokens, past the 500 slots. The whole
    // line is dropped with one report, so the next NTE is still occurrence 1.
    const QString text = QStringLiteral("NTE||") + tokens(u'|', 500) + QStringLiteral("\rNTE||b");
    int failures = 0;
    EXPECT_EQ(buildRows(text, Usual, UsualKnown, &failures),
              (std::vector<ImportRow>{R(1, "NTE", 2, "b")}));
    EXPECT_EQ(failures, 1);
}

TEST(ParserOverflowTest, ValueWithTooManyComponentsGivesNoRows)
{
    // 101 components overflow the 100-slot part table. Field 2 gives no rows and one report, but
    // the line is kept, so z still lands at sequence 3.
    const QString text = QStringLiteral("NTE||") + tokens(u'^', 101) + QStringLiteral("|z");
    int failures = 0;
    EXPECT_EQ(buildRows(text, Usual, UsualKnown, &failures),
              (std::vector<ImportRow>{R(1, "NTE", 3, "z")}));
    EXPECT_EQ(failures, 1);
}

} // namespace
