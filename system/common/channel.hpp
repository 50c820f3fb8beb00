#pragma once
// The channel between the program's threads: unbounded, any number of
// senders, one receiver; sending never blocks. A side that is destroyed closes
// the channel for the other: a send to a dropped receiver fails, and a
// receiver whose senders are all gone gets nothing once the queue is empty.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace pexlor::system {

namespace channel_detail {

template <typename T>
struct Shared {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> queue;
    std::size_t senders = 0;
    bool receiver_alive = true;
};

}  // namespace channel_detail

template <typename T>
class Sender {
public:
    Sender() = default;
    explicit Sender(std::shared_ptr<channel_detail::Shared<T>> shared) : shared_(std::move(shared)) { attach(); }
    Sender(const Sender& other) : shared_(other.shared_) { attach(); }
    Sender(Sender&& other) noexcept : shared_(std::move(other.shared_)) {}
    Sender& operator=(Sender other) noexcept {
        std::swap(shared_, other.shared_);
        return *this;
    }
    ~Sender() { detach(); }

    // False when the receiver is gone (the value is dropped) or the sender is empty.
    bool send(T value) const {
        if (!shared_) return false;
        {
            std::lock_guard lock(shared_->mutex);
            if (!shared_->receiver_alive) return false;
            shared_->queue.push_back(std::move(value));
        }
        shared_->ready.notify_one();
        return true;
    }

private:
    void attach() {
        if (!shared_) return;
        std::lock_guard lock(shared_->mutex);
        ++shared_->senders;
    }
    void detach() {
        if (!shared_) return;
        {
            std::lock_guard lock(shared_->mutex);
            --shared_->senders;
        }
        shared_->ready.notify_all();
        shared_.reset();
    }

    std::shared_ptr<channel_detail::Shared<T>> shared_;
};

template <typename T>
class Receiver {
public:
    Receiver() = default;
    explicit Receiver(std::shared_ptr<channel_detail::Shared<T>> shared) : shared_(std::move(shared)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        close();
        shared_ = std::move(other.shared_);
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { close(); }

    std::optional<T> try_recv() {
        if (!shared_) return std::nullopt;
        std::lock_guard lock(shared_->mutex);
        return pop_locked();
    }

    // Waits until a value arrives, every sender is gone, or the deadline passes.
    std::optional<T> recv_until(std::chrono::steady_clock::time_point deadline) {
        if (!shared_) return std::nullopt;
        std::unique_lock lock(shared_->mutex);
        shared_->ready.wait_until(lock, deadline,
                                  [&] { return !shared_->queue.empty() || shared_->senders == 0; });
        return pop_locked();
    }

    // Waits until a value arrives or every sender is gone.
    std::optional<T> recv() {
        if (!shared_) return std::nullopt;
        std::unique_lock lock(shared_->mutex);
        shared_->ready.wait(lock, [&] { return !shared_->queue.empty() || shared_->senders == 0; });
        return pop_locked();
    }

private:
    std::optional<T> pop_locked() {
        if (shared_->queue.empty()) return std::nullopt;
        std::optional<T> value(std::move(shared_->queue.front()));
        shared_->queue.pop_front();
        return value;
    }
    void close() {
        if (!shared_) return;
        std::deque<T> dropped;
        {
            std::lock_guard lock(shared_->mutex);
            shared_->receiver_alive = false;
            dropped.swap(shared_->queue);
        }
        shared_.reset();
    }

    std::shared_ptr<channel_detail::Shared<T>> shared_;
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
    auto shared = std::make_shared<channel_detail::Shared<T>>();
    return {Sender<T>(shared), Receiver<T>(shared)};
}

}  // namespace pexlor::system
