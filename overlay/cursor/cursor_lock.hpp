#pragma once
// The process-wide pointer lock. Built on one atomic flag rather than a
// mutex: the crash-time restore may run on the very thread that holds the
// lock, and try-locking a mutex one owns is undefined.
#include <atomic>
#include <exception>

namespace pexlor::overlay {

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
        while (held_.exchange(true, std::memory_order_acquire)) held_.wait(true, std::memory_order_relaxed);
        return Guard(*this);
    }
    // Never waits, whoever holds the lock (the calling thread included).
    bool try_acquire() { return !held_.exchange(true, std::memory_order_acquire); }
    void release() {
        held_.store(false, std::memory_order_release);
        held_.notify_one();
    }
    bool damaged() const { return damaged_.load(); }
    bool held() const { return held_.load(); }

private:
    std::atomic<bool> held_{false};
    std::atomic<bool> damaged_{false};
};

}  // namespace pexlor::overlay
