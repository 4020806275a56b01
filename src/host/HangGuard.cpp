/*
 * A thread of its own sleeps until arm sets a deadline, then waits for that deadline. If the guard
 * is still armed when it passes, the thread disarms it and calls onExpired with the lock released.
 * The destructor sets stop_, wakes the thread and joins it.
 */
#include "host/HangGuard.h"

namespace ovhl7 {

HangGuard::HangGuard(std::function<void()> onExpired)
    : onExpired_(std::move(onExpired)), thread_([this] { run(); })
{
}

HangGuard::~HangGuard()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void HangGuard::arm(std::chrono::seconds limit)
{
    if (limit.count() <= 0)
        return;
    {
        std::lock_guard lock(mutex_);
        armed_ = true;
        deadline_ = Clock::now() + limit;
    }
    wake_.notify_one();
}

void HangGuard::disarm()
{
    // No wake-up: the thread finds the guard disarmed when its wait ends.
    std::lock_guard lock(mutex_);
    armed_ = false;
}

void HangGuard::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        if (stop_)
            return;
        if (!armed_) {
            wake_.wait(lock);
            continue;
        }
        // Only a timeout with the guard still armed and the deadline reached fires. A disarm or a
        // wake-up during the wait sends the loop round again.
        if (wake_.wait_until(lock, deadline_) == std::cv_status::timeout && armed_ &&
            Clock::now() >= deadline_) {
            armed_ = false;
            // With the lock released, arm and disarm on other threads do not block while onExpired
            // runs.
            lock.unlock();
            onExpired_();
            lock.lock();
        }
    }
}

} // namespace ovhl7
