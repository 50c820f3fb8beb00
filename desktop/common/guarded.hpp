#pragma once
// The Shell's locks. A lock whose holder unwinds (an exception leaving the
// guarded section) marks itself broken: the value may be half changed, so
// taking it again is fatal, except for the readers that have a fallback and
// ask with lock_unless_broken().
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

namespace pexlor::desktop {

// Logs which lock was found broken and ends the process (the crash hook runs).
[[noreturn]] void fatal_broken_lock(std::string_view name);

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
            owner_->mutex_.unlock();
        }
        T& operator*() const { return owner_->value_; }
        T* operator->() const { return &owner_->value_; }

    private:
        friend class Guarded;
        explicit Guard(Guarded& owner) : owner_(&owner), unwinding_at_entry_(std::uncaught_exceptions()) {}
        Guarded* owner_;
        int unwinding_at_entry_;
    };

    template <typename... Args>
    explicit Guarded(std::string_view name, Args&&... args) : name_(name), value_(std::forward<Args>(args)...) {}
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    // Fatal when the lock is broken.
    [[nodiscard]] Guard lock() {
        mutex_.lock();
        if (broken_.load()) {
            mutex_.unlock();
            fatal_broken_lock(name_);
        }
        return Guard(*this);
    }

    // None when the lock is broken; for readers with a stated fallback.
    [[nodiscard]] std::optional<Guard> lock_unless_broken() {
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
        if (!mutex_.try_lock()) return std::nullopt;
        if (broken_.load()) {
            mutex_.unlock();
            return std::nullopt;
        }
        return Guard(*this);
    }

    bool broken() const { return broken_.load(); }
    std::string_view name() const { return name_; }

private:
    std::string_view name_;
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
