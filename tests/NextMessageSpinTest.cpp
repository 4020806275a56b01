// The listener's watch for a sender's next message: it sees bytes that are
// there or come within the window, gives up after the window, leaves a slow
// sender alone, and watches again for a sender that turns quick or a new one.

#include "host/NextMessageSpin.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace ovhl7;
using Outcome = NextMessageSpin::Outcome;

namespace {

// Two connected descriptors: bytes written to one are readable on the other.
class SocketPair
{
  public:
    SocketPair() { ok_ = ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_) == 0; }
    ~SocketPair()
    {
        if (ok_) {
            ::close(fds_[0]);
            ::close(fds_[1]);
        }
    }
    bool ok() const { return ok_; }
    int watched() const { return fds_[0]; }
    void send() const { ASSERT_EQ(::write(fds_[1], "x", 1), 1); }

  private:
    int fds_[2] = {-1, -1};
    bool ok_ = false;
};

// A clock that moves on by a step each time it is read.
struct SteppingClock
{
    qint64 now = 0;
    qint64 step = 10'000; // 10 microseconds
    NextMessageSpin::NowNs fn()
    {
        return [this] { return now += step; };
    }
};

class NextMessageSpinTest : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_TRUE(pair.ok()); }

    // A spin of 200 microseconds that has timed out once: the sender is slow.
    NextMessageSpin givenUp()
    {
        NextMessageSpin spin(200, clock.fn());
        EXPECT_EQ(spin.wait(pair.watched()), Outcome::TimedOut);
        return spin;
    }

    SocketPair pair;
    SteppingClock clock;
};

TEST_F(NextMessageSpinTest, BytesAlreadyThereAreSeenAtOnce)
{
    NextMessageSpin spin(200, clock.fn());
    pair.send();
    EXPECT_EQ(spin.wait(pair.watched()), Outcome::Readable);
    EXPECT_LE(clock.now, 2 * clock.step); // no time spent waiting
}

TEST_F(NextMessageSpinTest, BytesThatComeWithinTheWindowAreSeen)
{
    NextMessageSpin spin(2'000'000); // two seconds of the real clock
    std::thread sender([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        pair.send();
    });
    EXPECT_EQ(spin.wait(pair.watched()), Outcome::Readable);
    sender.join();
}

TEST_F(NextMessageSpinTest, ASilentSenderIsWatchedForTheWindowThenNoLonger)
{
    NextMessageSpin spin = givenUp();
    EXPECT_GE(clock.now, 200'000);
    EXPECT_LT(clock.now, 200'000 + 3 * clock.step);
    const qint64 after = clock.now;
    pair.send(); // even with bytes there: the slow sender is not watched for
    EXPECT_EQ(spin.wait(pair.watched()), Outcome::Skipped);
    EXPECT_EQ(clock.now, after);
}

TEST_F(NextMessageSpinTest, AMessageWithinTheWindowOfItsAcknowledgementEarnsTheWatchBack)
{
    struct Case
    {
        qint64 gapNs; // from the acknowledgement to the next arrival
        Outcome next;
    };
    for (const Case c : {Case{150'000, Outcome::Readable}, Case{200'000, Outcome::Readable},
                         Case{250'000, Outcome::Skipped}}) {
        SocketPair bytes;
        NextMessageSpin spin = givenUp();
        spin.answered();
        clock.step = c.gapNs;
        spin.arrived();
        clock.step = 10'000;
        bytes.send();
        EXPECT_EQ(spin.wait(bytes.watched()), c.next) << "gap " << c.gapNs;
    }
}

TEST_F(NextMessageSpinTest, AnArrivalWithoutAnAcknowledgementBeforeItProvesNothing)
{
    NextMessageSpin spin = givenUp();
    spin.arrived(); // e.g. the second read of one message
    pair.send();
    EXPECT_EQ(spin.wait(pair.watched()), Outcome::Skipped);
}

TEST_F(NextMessageSpinTest, ANewSenderIsWatchedFor)
{
    NextMessageSpin spin = givenUp();
    spin.reset();
    pair.send();
    EXPECT_EQ(spin.wait(pair.watched()), Outcome::Readable);
}

TEST_F(NextMessageSpinTest, AWindowOfZeroNeverWatches)
{
    NextMessageSpin spin(0, clock.fn());
    pair.send();
    EXPECT_EQ(spin.wait(pair.watched()), Outcome::Skipped);
    EXPECT_EQ(clock.now, 0);
}

} // namespace
