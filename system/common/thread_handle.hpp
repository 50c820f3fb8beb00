#pragma once
// The desktop side's end of a thread that owns windows: commands in, events
// out. Each command wakes the thread out of its message wait; shutdown sends
// the thread's quit command and joins it.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "system/common/channel.hpp"
#include "system/common/named_thread.hpp"

namespace pexlor::system {

// Wakes a thread out of its wait (WM_APP posted to the thread id).
using ThreadWaker = void (*)(std::uint32_t thread_id);

template <typename Command, typename Event, typename Quit>
class ThreadHandle {
public:
    using CommandType = Command;
    using EventType = Event;

    ThreadHandle(Sender<Command> commands, Receiver<Event> events, std::optional<NamedThread> thread,
                 std::uint32_t thread_id, ThreadWaker waker)
        : commands_(std::move(commands)),
          events_(std::move(events)),
          thread_(std::move(thread)),
          thread_id_(thread_id),
          waker_(waker) {}
    // The moved-from handle must neither wake nor join the thread.
    ThreadHandle(ThreadHandle&& other) noexcept
        : commands_(std::move(other.commands_)),
          events_(std::move(other.events_)),
          thread_(std::exchange(other.thread_, std::nullopt)),
          thread_id_(std::exchange(other.thread_id_, 0)),
          waker_(other.waker_) {}
    ThreadHandle& operator=(ThreadHandle&&) noexcept = delete;
    ~ThreadHandle() { shutdown(); }

    // Queues the command and wakes the thread; never fails, never blocks.
    void send(Command command) {
        (void)commands_.send(std::move(command));  // dropped silently once the thread has ended
        if (thread_id_ != 0 && waker_ != nullptr) waker_(thread_id_);
    }
    // The next event, without waiting.
    std::optional<Event> try_receive() { return events_.try_recv(); }
    // Asks the thread to quit and waits for it; a second call returns at once.
    void shutdown() {
        send(Quit{});
        if (!thread_) return;
        auto thread = std::move(*thread_);
        thread_.reset();
        thread.join();
    }

    // 0: the thread could not make its windows and has ended.
    std::uint32_t thread_id() const { return thread_id_; }

private:
    Sender<Command> commands_;
    Receiver<Event> events_;
    std::optional<NamedThread> thread_;
    std::uint32_t thread_id_ = 0;
    ThreadWaker waker_ = nullptr;
};

// Starts the thread `name` running `body(commands, events, started)` and
// waits until the body has sent its thread id on `started` (0 when it could
// not make its windows). The error is the thread creation's system error.
template <typename Handle, typename Body>
std::expected<Handle, std::string> spawn_thread_handle(std::string name, ThreadWaker waker, Body body) {
    using Command = typename Handle::CommandType;
    using Event = typename Handle::EventType;
    auto [command_sender, command_receiver] = make_channel<Command>();
    auto [event_sender, event_receiver] = make_channel<Event>();
    auto [started_sender, started_receiver] = make_channel<std::uint32_t>();
    struct Ends {
        Receiver<Command> commands;
        Sender<Event> events;
        Sender<std::uint32_t> started;
    };
    auto ends = std::make_shared<Ends>(
        Ends{std::move(command_receiver), std::move(event_sender), std::move(started_sender)});
    auto thread = NamedThread::spawn(std::move(name), kDefaultThreadStack, [ends, body = std::move(body)] {
        body(std::move(ends->commands), std::move(ends->events), std::move(ends->started));
    });
    if (!thread) return std::unexpected(thread.error());
    // The thread id, or 0 when the thread ended without sending one.
    const std::uint32_t thread_id = started_receiver.recv().value_or(0);
    return Handle(std::move(command_sender), std::move(event_receiver), std::move(*thread), thread_id, waker);
}

}  // namespace pexlor::system
