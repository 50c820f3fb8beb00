#pragma once
// The process-wide pointer lock. Held is one atomic flag rather than a
// mutex: the crash-time restore may run on the very thread that holds the
// lock, and try-locking a mutex one owns is undefined. Waiters sleep on a
// condition variable (std::atomic::wait is unreliable in the Windows
// build's runtime); the try path never touches its mutex.
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>

namespace pexlor::system {

class CursorLock {
public:
    // Held for its life; an exception unwinding through it leaves the damage mark.
    class Guard {
    public:
        explicit Guard(CursorLock& lock) : lock_(lock), unwinding_at_entry_(std::uncaught_exceptions()) {}
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() {
            if (std::uncaught_exceptions() > unwinding_at_entry_) lock_.damaged_.store(true);
            lock_.release();
        }

    private:
        CursorLock& lock_;
        int unwinding_at_entry_;
    };

    // Waits for the lock.
    [[nodiscard]] Guard acquire() {
        while (held_.exchange(true, std::memory_order_acquire)) {
            std::unique_lock sleeping(sleep_mutex_);
            released_.wait(sleeping, [this] { return !held_.load(); });
        }
        return Guard(*this);
    }
    // Never waits, whoever holds the lock (the calling thread included).
    bool try_acquire() { return !held_.exchange(true, std::memory_order_acquire); }
    void release() {
        held_.store(false, std::memory_order_release);
        // A waiter has either not checked yet or is asleep: no wake-up is lost.
        { const std::lock_guard sleeping(sleep_mutex_); }
        released_.notify_one();
    }
    bool damaged() const { return damaged_.load(); }
    bool held() const { return held_.load(); }

private:
    std::atomic<bool> held_{false};
    std::atomic<bool> damaged_{false};
    std::mutex sleep_mutex_;
    std::condition_variable released_;
};

}  // namespace pexlor::system
