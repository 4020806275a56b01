// The quick case changes for names give exactly what Qt's own conversions
// give, and leave a text already in the wanted case uncopied.

#include "db/AsciiCase.h"

#include "support/CaseNames.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace ovhl7;

namespace {

using ovhl7::test::CaseName;
using ovhl7::test::PrintTo;

// One case: the name becomes part of the generated test name through CaseName, and the text is fed
// to every conversion.
struct CaseText
{
    const char* name;
    QString text;
};

class AsciiCaseTest : public ::testing::TestWithParam<CaseText>
{
};

// Every quick conversion must equal QString's full Unicode conversion, even for texts outside
// ASCII. For example, "Straße" upper-cases to "STRASSE", which is longer than the input.
TEST_P(AsciiCaseTest, AgreesWithQt)
{
    const QString& s = GetParam().text;
    EXPECT_EQ(lowerCased(s), s.toLower());
    EXPECT_EQ(upperCased(s), s.toUpper());
    EXPECT_EQ(caseFolded(s), s.toCaseFolded());
    // SQL's upper() changes the ASCII letters and nothing else.
    QString upper = s;
    // Builds the expected SQL-style result by hand, changing only code units below 0x80. So
    // "Straße" gives "STRAßE" here, not Qt's "STRASSE".
    for (QChar& ch : upper) {
        if (ch.unicode() < 0x80)
            ch = ch.toUpper();
    }
    EXPECT_EQ(asciiUpper(s), upper);
    // A text must compare equal to its own ASCII upper-cased copy.
    EXPECT_TRUE(equalsAsciiUpper(s, upper));
}

// "@AZ[`az{" puts '@', '[', '`' and '{' one code point outside 'A'..'Z' and 'a'..'z'. An
// off-by-one range check would wrongly change them.
INSTANTIATE_TEST_SUITE_P(Texts, AsciiCaseTest,
                         ::testing::Values(CaseText{"Empty", QString()},
                                           CaseText{"Lower", "abstractid"},
                                           CaseText{"Mixed", "AbstractID"},
                                           CaseText{"Upper", "MSH"},
                                           CaseText{"Punctuation", "[@Msg]_x-1 ^~\\&|"},
                                           CaseText{"LettersNextToTheRange", "@AZ[`az{"},
                                           CaseText{"Accented", QString::fromUtf8("RÉSUMÉ Ärzte")},
                                           CaseText{"SharpS", QString::fromUtf8("Straße")},
                                           CaseText{"Greek", QString::fromUtf8("ΣΊΣΥΦΟΣ")},
                                           CaseText{"DottedI", QString::fromUtf8("İstanbul")}),
                         CaseName());

// One pair of names compared with each other in both orders.
struct NamePair
{
    const char* name;
    QString a, b;
};

class LowerCasedNameTest : public ::testing::TestWithParam<NamePair>
{
};

// Two names are one key exactly when their toLower() agree, and one key
// hashes alike whatever its spelling.
TEST_P(LowerCasedNameTest, IsOneKeyExactlyWhenLowerCasedAlike)
{
    const NamePair& p = GetParam();
    const bool same = p.a.toLower() == p.b.toLower();
    EXPECT_EQ(LowerCasedName{p.a} == LowerCasedName{p.b}, same);
    EXPECT_EQ(LowerCasedName{p.b} == LowerCasedName{p.a}, same);
    EXPECT_EQ(sameName(p.a, p.b), same);
    if (same) {
        // The hashes are compared only for equal keys, because different keys may still hash
        // alike.
        EXPECT_EQ(qHash(LowerCasedName{p.a}), qHash(LowerCasedName{p.b}));
    }
}

// Comparing with an upper-cased name is comparing the upper-cased texts.
TEST_P(LowerCasedNameTest, EqualsAsciiUpperAsTheCopyWouldCompare)
{
    const NamePair& p = GetParam();
    // Both orders are checked, since equalsAsciiUpper takes an unconverted text and an already
    // upper-cased one.
    EXPECT_EQ(equalsAsciiUpper(p.a, asciiUpper(p.b)), asciiUpper(p.a) == asciiUpper(p.b));
    EXPECT_EQ(equalsAsciiUpper(p.b, asciiUpper(p.a)), asciiUpper(p.b) == asciiUpper(p.a));
}

// The same for case folding, which segment ids are compared by.
TEST_P(LowerCasedNameTest, IsOneSegmentKeyExactlyWhenFoldedAlike)
{
    const NamePair& p = GetParam();
    const bool same = p.a.toCaseFolded() == p.b.toCaseFolded();
    EXPECT_EQ(FoldedName{p.a} == FoldedName{p.b}, same);
    EXPECT_EQ(FoldedName{p.b} == FoldedName{p.a}, same);
    if (same) {
        EXPECT_EQ(qHash(FoldedName{p.a}), qHash(FoldedName{p.b}));
    }
}

// "@x" and "`x" differ by 0x20 just as case pairs do, but they are not letters. The Kelvin sign
// lowers to 'k', so it forms one LowerCasedName with "KEY", while its ASCII upper-casing still
// differs.
INSTANTIATE_TEST_SUITE_P(
    Pairs, LowerCasedNameTest,
    ::testing::Values(NamePair{"MixedAndLower", "AbstractID", "abstractid"},
                      NamePair{"Identical", "MapToTable", "MapToTable"},
                      NamePair{"LengthsDiffer", "ID", "IDs"}, NamePair{"AtAndBacktick", "@x", "`x"},
                      NamePair{"BracketAndBrace", "[a]", "{a}"},
                      NamePair{"OtherLetters", "ChartNumber", "ChartNumbes"},
                      NamePair{"AccentedCases", QString::fromUtf8("Ärzte"),
                               QString::fromUtf8("äRZTE")},
                      NamePair{"KelvinSignAndK", QString::fromUtf8("\u212Aey"), "KEY"},
                      NamePair{"SharpSAndDoubleS", QString::fromUtf8("Straße"), "STRASSE"}),
    CaseName());

TEST(AsciiCaseSharingTest, TextsAlreadyInCaseAreShared)
{
    // QString::isSharedWith can only report a real sharing of data; fromLatin1 makes owned data
    // for it to check.
    const QString lower = QString::fromLatin1("abstractid"); // owned, not static
    EXPECT_TRUE(lowerCased(lower).isSharedWith(lower));
    EXPECT_TRUE(caseFolded(lower).isSharedWith(lower));
    const QString upper = QString::fromLatin1("MSH");
    EXPECT_TRUE(asciiUpper(upper).isSharedWith(upper));
    EXPECT_TRUE(upperCased(upper).isSharedWith(upper));
    const QString mixed = QString::fromLatin1("Abstractid");
    // A text that needs a change must get its own copy, so the caller's string is not changed
    // behind its back.
    EXPECT_FALSE(lowerCased(mixed).isSharedWith(mixed));
    EXPECT_EQ(mixed, QStringLiteral("Abstractid")) << "the original is left as it was";
}

} // namespace
