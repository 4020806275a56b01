// Stamps made digit by digit read exactly as Qt's formatter writes them, for
// every pattern the interface uses and for the values at the edges.

#include "common/Stamps.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

using namespace ovhl7;

namespace {

using ovhl7::test::CaseName;
using ovhl7::test::PrintTo;

// name labels the test instance through CaseName; at is the moment formatted with every pattern.
struct StampCase
{
    const char* name;
    QDateTime at;
};

// Both the QDateTime and the QDate overloads of formatStamp must match Qt on every pattern, so the
// output of the tokens left to Qt must also agree with the digits written one by one.
const QStringList Patterns{
    QStringLiteral("yyyy/MM/dd HH:mm:ss"),
    QStringLiteral("yyyy/MM/dd hh:mm:ss"),
    QStringLiteral("yyyy-MM-dd HH:mm:ss"),
    QStringLiteral("yyyyMMddHHmmss"),
    QStringLiteral("yyyyMMdd"),
    QStringLiteral("yyyy-MM-dd"),
    QStringLiteral("HH:mm:ss.zzz"),
    QStringLiteral("yyyy-MM-ddTHH:mm"),
    // Left to Qt: other tokens, token lengths and letters.
    QStringLiteral("yy/M/d h:m:s"),
    QStringLiteral("hh:mm AP"),
    QStringLiteral("dddd d MMMM yyyy"),
    QStringLiteral("'at' HH:mm"),
};

class StampsTest : public ::testing::TestWithParam<StampCase>
{
};

TEST_P(StampsTest, ReadsAsQtWritesIt)
{
    const QDateTime& at = GetParam().at;
    for (const QString& pattern : Patterns) {
        EXPECT_EQ(formatStamp(at, pattern), at.toString(pattern)) << qPrintable(pattern);
        // The QDate overload is compared with QDate::toString on the same patterns, including
        // their time tokens.
        EXPECT_EQ(formatStamp(at.date(), pattern), at.date().toString(pattern))
            << qPrintable(pattern);
    }
}

// Edge values include a year below 1000, a year before the era, an invalid QDateTime and a valid
// date with an invalid time.
INSTANTIATE_TEST_SUITE_P(
    Values, StampsTest,
    ::testing::Values(
        StampCase{"Afternoon", QDateTime(QDate(2026, 12, 13), QTime(14, 5, 9, 42))},
        StampCase{"Midnight", QDateTime(QDate(2026, 1, 1), QTime(0, 0))},
        StampCase{"LastSecondOfALeapDay", QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999))},
        StampCase{"YearBeforeOneThousand", QDateTime(QDate(987, 6, 5), QTime(4, 3, 2, 1))},
        StampCase{"YearBeforeTheEra", QDateTime(QDate(-44, 3, 15), QTime(12, 0))},
        StampCase{"NoDateTime", QDateTime()},
        StampCase{"DateWithoutTime", QDateTime(QDate(2026, 12, 13), QTime())}),
    CaseName());

} // namespace
