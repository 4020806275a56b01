// Every ADT event of the demo site reaches a handler wherever the care
// programme of the institution has one: only the events a programme does
// not handle answer "Error: Unknown event.". Each demo institution gets
// A01 to A45 in turn on one reference database; the sample messages are
// held to the same rule.

#include "ReferenceDbFixture.h"
#include "common/MessageContext.h"
#include "support/CaseNames.h"
#include "support/ProgramFolder.h"
#include "support/ProgrammeMessage.h"
#include "support/SampleMessages.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

namespace ovhl7::test {
namespace {

using ovhl7::test::PrintTo;

// The result dispatch gives when a programme has no handler for the event; every check below
// compares against this text.
const QString UnknownEvent = QStringLiteral("Error: Unknown event.");

// The events each care programme handles, as its senders rely on them.
QStringList handledEvents(const QString& careType)
{
    // Care type P handles no event. Any care type not named below, such as A, B or D, gets the
    // full list of 24 events.
    if (careType == QLatin1String("P"))
        return {};
    if (careType == QLatin1String("R"))
        return {"A01", "A02", "A03", "A04", "A08", "A11", "A12", "A13", "A23"};
    if (careType == QLatin1String("M"))
        return {"A01", "A03", "A08", "A11", "A13", "A23"};
    if (careType == QLatin1String("L"))
        return {"A01", "A03", "A08", "A11", "A13"};
    if (careType == QLatin1String("K"))
        return {"A01", "A03", "A04", "A08", "A11", "A13"};
    if (careType == QLatin1String("N"))
        return {"A01", "A03", "A04", "A07", "A08", "A11", "A13", "A23"};
    return {"A01", "A02", "A03", "A04", "A05", "A06", "A07", "A08", "A10", "A11", "A12", "A13",
            "A18", "A23", "A28", "A31", "A32", "A34", "A35", "A36", "A37", "A39", "A40", "A45"};
}

// One demo institution, given by its code and the care type the reference database is expected to
// give it.
struct Institution
{
    const char* name; // the demo site's code
    const char* careType;
};

class DispatchCoverageTest : public ::testing::TestWithParam<Institution>
{
};

TEST_P(DispatchCoverageTest, EveryHandledEventHasAnOutcomeOfItsHandler)
{
    // Each institution gets its own reference database and program folder, which all 45 events
    // share.
    TestDatabase db(Backend::SQLite, referenceSchema());
    OVHL7_REQUIRE_DATABASE(db);
    ProgramFolder folder;
    const Institution inst = GetParam();
    const QStringList handled = handledEvents(QLatin1String(inst.careType));

    for (int n = 1; n <= 45; ++n) {
        ProgrammeMessage m;
        // Events are numbered with two digits, so the loop sends A01 through A45.
        m.event = QStringLiteral("A%1").arg(n, 2, 10, QLatin1Char('0'));
        m.institution = QLatin1String(inst.name);
        m.chart = QStringLiteral("C600");
        m.admit = QStringLiteral("202612010900");
        // Only A03 carries a discharge time.
        if (m.event == QLatin1String("A03"))
            m.discharge = QStringLiteral("202612051000");
        // The control id is the event code, so each message in a run has a different one.
        m.control = m.event;
        SCOPED_TRACE(m.event.toStdString());
        const QString result = runThroughDispatch(db.connection(), folder.ctx, m.text());
        // The care type comes from the institution's record in the reference database, not from
        // the message, and must match the table.
        ASSERT_EQ(folder.ctx.keys.CareType.toStdString(), inst.careType);
        // The event checked is ctx.Event, the one dispatch actually processed, which can differ
        // from the code that was sent; the failure message shows it.
        if (handled.contains(folder.ctx.Event)) {
            EXPECT_NE(result, UnknownEvent) << "processed as " << folder.ctx.Event.toStdString();
        } else {
            EXPECT_EQ(result.toStdString(), UnknownEvent.toStdString())
                << "processed as " << folder.ctx.Event.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(DemoInstitutions, DispatchCoverageTest,
                         ::testing::Values(Institution{"GENHOSP", "A"}, Institution{"GENER", "B"},
                                           Institution{"GENDS", "D"}, Institution{"GENCLINIC", "N"},
                                           Institution{"GENLTC", "K"}, Institution{"GENREHAB", "R"},
                                           Institution{"GENMH", "M"}, Institution{"GENCRS", "L"},
                                           Institution{"GENRECORDS", "P"},
                                           Institution{"NORTHHOSP", "A"},
                                           Institution{"NORTHMH", "M"}),
                         CaseName());

TEST(DispatchCoverageSamplesTest, NoSampleOfAHandledEventIsUnknown)
{
    const QStringList files = sampleFiles();
    ASSERT_FALSE(files.isEmpty());
    TestDatabase db(Backend::SQLite, referenceSchema());
    OVHL7_REQUIRE_DATABASE(db);
    ProgramFolder folder;
    int dispatched = 0;
    for (const QString& f : files) {
        SCOPED_TRACE(f.toStdString());
        // Sample files are normalised before parsing, and files that do not start with an MSH
        // segment are skipped.
        const QString text = QString::fromLatin1(normalised(readFile(f)));
        if (!text.startsWith(QLatin1String("MSH")))
            continue;
        const QString result = runThroughDispatch(db.connection(), folder.ctx, text);
        // An unknown-event result is accepted only when the programme of the message's care type
        // does not list that event.
        if (result == UnknownEvent) {
            EXPECT_FALSE(handledEvents(folder.ctx.keys.CareType).contains(folder.ctx.Event))
                << folder.ctx.keys.CareType.toStdString() << " " << folder.ctx.Event.toStdString();
            ++dispatched;
        } else if (!folder.ctx.keys.CareType.isEmpty()) {
            ++dispatched;
        }
    }
    // At least one sample has to reach dispatch, or the loop checked nothing.
    EXPECT_GT(dispatched, 0);
}

} // namespace
} // namespace ovhl7::test
