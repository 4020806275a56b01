#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace ovhl7 {

// Watches one piece of work at a time from a thread of its own and calls
// onExpired there when the work has run longer than its limit. The import
// step blocks in its database calls; a server that stopped answering (a
// hung process, a network that drops packets without a word) would hold the
// interface, and the sender's message, for ever. onExpired runs while the
// watched thread is still inside its call: it must not wait for that thread.
class HangGuard
{
  public:
    using Clock = std::chrono::steady_clock;

    explicit HangGuard(std::function<void()> onExpired);
    ~HangGuard();
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

    // Runs work under the limit (0 or less: no limit) and gives its result.
    template <typename Work> auto watch(std::chrono::seconds limit, Work&& work)
    {
        arm(limit);
        struct Disarm
        {
            HangGuard& g;
            ~Disarm() { g.disarm(); }
        } disarm{*this};
        return work();
    }

  private:
    void arm(std::chrono::seconds limit);
    void disarm();
    void run();

    std::function<void()> onExpired_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool armed_ = false;
    bool stop_ = false;
    Clock::time_point deadline_;
    std::thread thread_;
};

} // namespace ovhl7
