#include "host/MllpFramer.h"

#include "host/MessageAssembler.h"
#include "support/CaseNames.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace ovhl7;

namespace {

using ovhl7::test::CaseName;
using ovhl7::test::PrintTo;

using Reason = FrameResult::Reason;

std::string reasonName(Reason r)
{
    switch (r) {
    case Reason::None:
        return "None";
    case Reason::Noise:
        return "Noise";
    case Reason::TooLong:
        return "TooLong";
    case Reason::Abandoned:
        return "Abandoned";
    case Reason::SkippedTail:
        return "SkippedTail";
    }
    return "?";
}

struct FeedLog
{
    std::vector<std::string> events; // "M:<message>" or "D:<reason>"
    int waits = 0;                   // reads after which a message had begun but was not complete
};

// Feeds the chunks as the listener does, one read at a time, and records
// every step. Unframed, `quiet` lets the quiet interval pass after the last
// read; `close` ends the connection, dropping a begun message.
FeedLog feed(bool framed, const std::vector<std::string>& chunks, bool quiet, bool close,
             qsizetype cap)
{
    MessageAssembler a(framed, cap);
    FeedLog run;
    auto drain = [&](bool quietElapsed) {
        for (;;) {
            const FrameResult s = a.next(quietElapsed);
            if (s.kind == FrameResult::Kind::Incomplete)
                break;
            if (s.kind == FrameResult::Kind::Complete)
                run.events.push_back("M:" + s.message.toByteArray().toStdString());
            else
                run.events.push_back("D:" + reasonName(s.reason));
        }
    };
    for (const std::string& c : chunks) {
        a.append(QByteArrayView(c.data(), qsizetype(c.size())));
        drain(false);
        if (a.hasPartial())
            ++run.waits;
    }
    if (quiet)
        drain(true);
    // Unframed, the sender's close ends its last message.
    if (close && !framed)
        drain(true);
    if (close && a.hasPartial()) {
        run.events.push_back("D:Closed");
        a.clear();
    }
    return run;
}

struct ChunkCase
{
    const char* name;
    bool framed;
    std::vector<std::string> chunks;
    bool quiet;
    bool close;
    std::vector<std::string> expected;
    int waits;
};

// Keeps GoogleTest from dumping the bytes of a case.
constexpr qsizetype SmallCap = 32;
const std::string SB = "\x0b";
const std::string EB = "\x1c\r";

class MllpFramerChunkingTest : public ::testing::TestWithParam<ChunkCase>
{
};

TEST_P(MllpFramerChunkingTest, DeliversEveryMessageInOrder)
{
    const ChunkCase& c = GetParam();
    const FeedLog run = feed(c.framed, c.chunks, c.quiet, c.close, SmallCap);
    EXPECT_EQ(run.events, c.expected);
    EXPECT_EQ(run.waits, c.waits);
}

INSTANTIATE_TEST_SUITE_P(
    Framed, MllpFramerChunkingTest,
    ::testing::Values(
        ChunkCase{"Whole", true, {SB + "MSH|a\rPID\r" + EB}, false, false, {"M:MSH|a\rPID\r"}, 0},
        ChunkCase{"SplitInThree",
                  true,
                  {SB + "MSH|a", "\rPI", "D\r" + EB},
                  false,
                  false,
                  {"M:MSH|a\rPID\r"},
                  2},
        // The old design searched only the last read and missed this one.
        ChunkCase{
            "EndBlockSplit", true, {SB + "MSH|a\r\x1c", "\r"}, false, false, {"M:MSH|a\r"}, 1},
        // A 0x1C without CR after it is message data; so is one just
        // before the end block, and one at the end of a read whose next
        // read does not begin with CR.
        ChunkCase{"EndByteWithoutCrIsData",
                  true,
                  {SB + "MSH|a\x1c" + "b\x1c\x1c", "x" + EB},
                  false,
                  false,
                  {"M:MSH|a\x1c"
                   "b\x1c\x1cx"},
                  1},
        ChunkCase{"TwoFramesInOneRead",
                  true,
                  {SB + "MSH|1" + EB + SB + "MSH|2" + EB},
                  false,
                  false,
                  {"M:MSH|1", "M:MSH|2"},
                  0},
        ChunkCase{"FrameAndAHalf",
                  true,
                  {SB + "MSH|1" + EB + SB + "MSH", "|2" + EB},
                  false,
                  false,
                  {"M:MSH|1", "M:MSH|2"},
                  1},
        ChunkCase{"ByteByByte",
                  true,
                  {"\x0b", "A", "\x1c", "\r", "\x0b", "B", "\x1c", "\r"},
                  false,
                  false,
                  {"M:A", "M:B"},
                  6},
        ChunkCase{"NoiseBeforeStartBlock",
                  true,
                  {"junk" + SB + "MSH|a" + EB},
                  false,
                  false,
                  {"D:Noise", "M:MSH|a"},
                  0},
        ChunkCase{"LineEndAfterEndBlock",
                  true,
                  {SB + "A" + EB + "\n", SB + "B" + EB},
                  false,
                  false,
                  {"M:A", "D:Noise", "M:B"},
                  0},
        ChunkCase{"NewStartBlockAbandonsFrame",
                  true,
                  {SB + "MSH|cut sho", SB + "MSH|b" + EB},
                  false,
                  false,
                  {"D:Abandoned", "M:MSH|b"},
                  1},
        ChunkCase{"OverLongInOneRead",
                  true,
                  {SB + std::string(SmallCap + 1, 'x') + EB + SB + "B" + EB},
                  false,
                  false,
                  {"D:TooLong", "M:B"},
                  0},
        ChunkCase{"OverLongOverSeveralReads",
                  true,
                  {SB + std::string(SmallCap, 'x'), "yy", std::string(40, 'z') + "\x1c",
                   "\r" + SB + "B" + EB},
                  false,
                  false,
                  {"D:TooLong", "D:SkippedTail", "D:SkippedTail", "M:B"},
                  1},
        ChunkCase{"ExactlyAtTheCap",
                  true,
                  {SB + std::string(SmallCap, 'x'), EB},
                  false,
                  false,
                  {"M:" + std::string(SmallCap, 'x')},
                  1},
        // The 0x1C that may begin the end block is no message byte yet.
        ChunkCase{"EndBlockSplitAtTheCap",
                  true,
                  {SB + std::string(SmallCap, 'x') + "\x1c", "\r"},
                  false,
                  false,
                  {"M:" + std::string(SmallCap, 'x')},
                  1},
        ChunkCase{"EndBlockSplitOneOverTheCap",
                  true,
                  {SB + std::string(SmallCap + 1, 'x') + "\x1c", "\r" + SB + "B" + EB},
                  false,
                  false,
                  {"D:TooLong", "D:SkippedTail", "M:B"},
                  0},
        ChunkCase{
            "PeerClosesMidFrame", true, {SB + "MSH|a\rPID", "|b"}, false, true, {"D:Closed"}, 2}),
    CaseName());

INSTANTIATE_TEST_SUITE_P(
    Unframed, MllpFramerChunkingTest,
    ::testing::Values(
        // A message ends when the next one begins, when the line goes quiet
        // or when the sender closes: never because a read ended with a line
        // end, as senders that write a segment at a time end every read so.
        ChunkCase{"Whole", false, {"MSH|a\rPID\r"}, true, false, {"M:MSH|a\rPID\r"}, 1},
        ChunkCase{"LineEndIsNoMessageEnd", false, {"MSH|a\rPID\r"}, false, false, {}, 1},
        ChunkCase{"SplitInThree",
                  false,
                  {"MSH|a\rPI", "D|b", "\r"},
                  true,
                  false,
                  {"M:MSH|a\rPID|b\r"},
                  3},
        ChunkCase{"SegmentPerRead",
                  false,
                  {"MSH|1\r", "EVN\r", "PID\r", "MSH|2\r", "PID\r"},
                  true,
                  false,
                  {"M:MSH|1\rEVN\rPID\r", "M:MSH|2\rPID\r"},
                  5},
        ChunkCase{"NoLineEndCompleteAfterQuiet",
                  false,
                  {"MSH|a\rPID|b"},
                  true,
                  false,
                  {"M:MSH|a\rPID|b"},
                  1},
        ChunkCase{"TwoMessagesInOneRead",
                  false,
                  {"MSH|1\rPID\rMSH|2\rPID\r"},
                  true,
                  false,
                  {"M:MSH|1\rPID\r", "M:MSH|2\rPID\r"},
                  1},
        ChunkCase{"LfAndCrLfLineEnds",
                  false,
                  {"MSH|1\nPID\nMSH|2\r\nPID\r\n"},
                  true,
                  false,
                  {"M:MSH|1\nPID\n", "M:MSH|2\r\nPID\r\n"},
                  1},
        ChunkCase{"HeaderTextInsideAField",
                  false,
                  {"MSH|1\rPID|x MSH|MSH\r"},
                  true,
                  false,
                  {"M:MSH|1\rPID|x MSH|MSH\r"},
                  1},
        ChunkCase{"NextHeaderSplitAcrossReads",
                  false,
                  {"MSH|1\rPID\rMS", "H|2\rPID\r"},
                  true,
                  false,
                  {"M:MSH|1\rPID\r", "M:MSH|2\rPID\r"},
                  2},
        ChunkCase{"NoiseBeforeHeader",
                  false,
                  {"junk\rMSH|1\r"},
                  true,
                  false,
                  {"D:Noise", "M:MSH|1\r"},
                  1},
        ChunkCase{"PartialHeaderKeptAfterNoise",
                  false,
                  {"\r\nM", "SH|1\r"},
                  true,
                  false,
                  {"D:Noise", "M:MSH|1\r"},
                  2},
        ChunkCase{"OverLongThenNext",
                  false,
                  {"MSH|" + std::string(SmallCap, 'x'), "yy\rMSH|2\r"},
                  true,
                  false,
                  {"D:TooLong", "D:SkippedTail", "M:MSH|2\r"},
                  1},
        // The "MS" of the next header is no byte of a message at the cap.
        ChunkCase{"NextHeaderBegunAtTheCap",
                  false,
                  {"MSH|" + std::string(SmallCap - 5, 'x') + "\rMS", "H|2\r"},
                  true,
                  false,
                  {"M:MSH|" + std::string(SmallCap - 5, 'x') + "\r", "M:MSH|2\r"},
                  2},
        // Past the cap only with a last "MS" that the quiet makes this
        // message's own: dropped, never taken beyond the cap.
        ChunkCase{"PartialHeaderPastTheCapEndedByQuiet",
                  false,
                  {"MSH|" + std::string(SmallCap - 5, 'x') + "\rMS"},
                  true,
                  false,
                  {"D:TooLong"},
                  1},
        ChunkCase{"OverLongEndedByQuiet",
                  false,
                  {"MSH|" + std::string(SmallCap, 'x')},
                  true,
                  false,
                  {"D:TooLong", "D:SkippedTail"},
                  0},
        ChunkCase{"PeerClosesMidMessage", false, {"MSH|1\rPI"}, false, true, {"M:MSH|1\rPI"}, 1}),
    CaseName());

// The promised cap: a message of 16 MiB is taken, one byte more is dropped
// without waiting for its end.
TEST(MllpFramerTest, CapIsSixteenMebibytes)
{
    QByteArray frame(1 + MaxMessageBytes, 'x');
    frame[0] = 0x0b;
    FrameResult r = nextFramedMessage(frame, {});
    EXPECT_EQ(r.kind, FrameResult::Kind::Incomplete);
    frame.append('x');
    r = nextFramedMessage(frame, {});
    EXPECT_EQ(r.kind, FrameResult::Kind::Dropped);
    EXPECT_EQ(r.reason, Reason::TooLong);
    EXPECT_TRUE(r.next.skipping);
}

// A frame of exactly 16 MiB whose end block is split across reads is taken
// like the same frame in one read.
TEST(MllpFramerTest, FullSizeFrameWithItsEndBlockSplitIsTaken)
{
    QByteArray frame(1 + MaxMessageBytes, 'x');
    frame[0] = 0x0b;
    frame.append('\x1c');
    FrameResult r = nextFramedMessage(frame, {});
    ASSERT_EQ(r.kind, FrameResult::Kind::Incomplete);
    frame.append('\r');
    r = nextFramedMessage(frame, r.next);
    ASSERT_EQ(r.kind, FrameResult::Kind::Complete);
    EXPECT_EQ(r.message.size(), MaxMessageBytes);
    EXPECT_EQ(r.consumed, frame.size());
}

// The search resumes where the previous one stopped, without missing an end
// block whose first byte was the last byte searched.
TEST(MllpFramerTest, ResumedSearchFindsEndBlockAtTheSeam)
{
    const QByteArray first("\x0b"
                           "MSH|a\x1c");
    FrameResult r = nextFramedMessage(first, {});
    ASSERT_EQ(r.kind, FrameResult::Kind::Incomplete);
    EXPECT_EQ(r.next.scanned, first.size());
    r = nextFramedMessage(first + "\r", r.next);
    ASSERT_EQ(r.kind, FrameResult::Kind::Complete);
    EXPECT_EQ(r.message.toByteArray(), "MSH|a");
    EXPECT_EQ(r.consumed, first.size() + 1);
}

// What the listener and the client send is what the framer takes apart.
TEST(MllpFramerTest, FrameRoundTrips)
{
    const QByteArray message("MSH|^~\\&|A\rPID|1\r");
    const QByteArray frame = mllpFrame(message);
    EXPECT_EQ(frame, "\x0b" + message + "\x1c\r");
    const FrameResult r = nextFramedMessage(frame, {});
    ASSERT_EQ(r.kind, FrameResult::Kind::Complete);
    EXPECT_EQ(r.message.toByteArray(), message);
    EXPECT_EQ(r.taken.toByteArray(), frame);
}

} // namespace
