#pragma once
// The Shell's locks. A lock whose holder unwinds (an exception leaving the
// guarded section) marks itself broken: the value may be half changed, so
// taking it again is fatal, except for the readers that have a fallback and
// ask with lock_unless_broken(). Each lock has a rank (lock_rank.hpp); with
// PEXLOR_LOCK_ORDER_CHECKS (the test and sanitizer builds) taking a lock not
// ranked above every lock the thread holds is fatal, before it can wait.
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "desktop/common/lock_rank.hpp"

namespace pexlor::desktop {

// Logs which lock was found broken and ends the process (the crash hook runs).
[[noreturn]] void fatal_broken_lock(std::string_view name);

#ifdef PEXLOR_LOCK_ORDER_CHECKS
// The calling thread's held locks: entering ends the process, naming both
// locks, unless `rank` is above every one of them.
void lock_order_check(const LockRank& rank);
void lock_order_enter(const LockRank& rank);
void lock_order_leave(const LockRank& rank);
#endif

template <typename T>
class Guarded {
public:
    class Guard {
    public:
        Guard(Guard&& other) noexcept
            : owner_(std::exchange(other.owner_, nullptr)), unwinding_at_entry_(other.unwinding_at_entry_) {}
        Guard& operator=(Guard&&) = delete;
        ~Guard() {
            if (owner_ == nullptr) return;
            if (std::uncaught_exceptions() > unwinding_at_entry_) owner_->broken_.store(true);
#ifdef PEXLOR_LOCK_ORDER_CHECKS
            lock_order_leave(owner_->rank_);
#endif
            owner_->mutex_.unlock();
        }
        T& operator*() const { return owner_->value_; }
        T* operator->() const { return &owner_->value_; }

    private:
        friend class Guarded;
        explicit Guard(Guarded& owner) : owner_(&owner), unwinding_at_entry_(std::uncaught_exceptions()) {
#ifdef PEXLOR_LOCK_ORDER_CHECKS
            lock_order_enter(owner.rank_);
#endif
        }
        Guarded* owner_;
        int unwinding_at_entry_;
    };

    template <typename... Args>
    explicit Guarded(LockRank rank, Args&&... args) : rank_(rank), value_(std::forward<Args>(args)...) {}
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    // Fatal when the lock is broken.
    [[nodiscard]] Guard lock() {
        check_order();
        mutex_.lock();
        if (broken_.load()) {
            mutex_.unlock();
            fatal_broken_lock(rank_.name);
        }
        return Guard(*this);
    }

    // None when the lock is broken; for readers with a stated fallback.
    [[nodiscard]] std::optional<Guard> lock_unless_broken() {
        check_order();
        mutex_.lock();
        if (broken_.load()) {
            mutex_.unlock();
            return std::nullopt;
        }
        return Guard(*this);
    }

    // None while another holder has it, or when it is broken; never waits.
    // A thread must not ask for a lock it holds itself.
    [[nodiscard]] std::optional<Guard> try_lock() {
        check_order();
        if (!mutex_.try_lock()) return std::nullopt;
        if (broken_.load()) {
            mutex_.unlock();
            return std::nullopt;
        }
        return Guard(*this);
    }

    bool broken() const { return broken_.load(); }
    std::string_view name() const { return rank_.name; }

private:
    void check_order() const {
#ifdef PEXLOR_LOCK_ORDER_CHECKS
        lock_order_check(rank_);
#endif
    }

    LockRank rank_;
    std::mutex mutex_;
    std::atomic<bool> broken_{false};
    T value_;
};

// Set once, then read without a lock: a reader sees nothing or the whole value.
template <typename T>
class SetOnce {
public:
    SetOnce() = default;
    SetOnce(const SetOnce&) = delete;
    SetOnce& operator=(const SetOnce&) = delete;

    // False (and the value dropped) when a value was set before.
    bool set(T value) {
        bool stored = false;
        std::call_once(once_, [&] {
            value_.emplace(std::move(value));
            ready_.store(true, std::memory_order_release);
            stored = true;
        });
        return stored;
    }

    // Null until set; the value never changes afterwards.
    const T* get() const { return ready_.load(std::memory_order_acquire) ? &*value_ : nullptr; }

private:
    std::once_flag once_;
    std::atomic<bool> ready_{false};
    std::optional<T> value_;
};

}  // namespace pexlor::desktop
