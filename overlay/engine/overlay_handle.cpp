/*
 * Starts the overlay thread and ties its life to a handle. Three channels join the two sides:
 * commands go in, events come out, and a single start message brings back the thread id. Spawning
 * blocks on that message, so the id used for waking is settled before the first command.
 * Destroying the handle asks the thread to quit and joins it.
 */
#include "overlay/engine/overlay_handle.hpp"

#include <utility>

#include "overlay/engine/overlay_loop.hpp"

namespace pexlor::overlay {

OverlayHandle::OverlayHandle(Sender<OverlayCommand> commands, Receiver<OverlayEvent> events,
                             std::optional<NamedThread> thread, std::uint32_t thread_id, OverlayWaker waker)
    : commands_(std::move(commands)),
      events_(std::move(events)),
      thread_(std::move(thread)),
      thread_id_(thread_id),
      waker_(waker) {}

// The moved-from handle must neither wake nor join the thread.
OverlayHandle::OverlayHandle(OverlayHandle&& other) noexcept
    : commands_(std::move(other.commands_)),
      events_(std::move(other.events_)),
      thread_(std::move(other.thread_)),
      thread_id_(std::exchange(other.thread_id_, 0)),
      waker_(other.waker_) {
    // Moving from an optional leaves it engaged with a moved-from value. Without the reset,
    // shutdown() in the other handle's destructor would go on to join it.
    other.thread_.reset();
}

OverlayHandle::~OverlayHandle() { shutdown(); }

void OverlayHandle::send(OverlayCommand command) {
    commands_.send(std::move(command));  // dropped silently once the thread has ended
    // The wake comes after the queueing, so the woken thread finds the command waiting. An id of 0
    // means there is no thread to wake.
    if (thread_id_ != 0 && waker_ != nullptr) waker_(thread_id_);
}

std::optional<OverlayEvent> OverlayHandle::try_event() { return events_.try_recv(); }

void OverlayHandle::shutdown() {
    send(command::Quit{});
    if (!thread_) return;
    // thread_ is emptied before the join, so a later call, such as the destructor's after an
    // explicit shutdown(), stops at the check above.
    auto thread = std::move(*thread_);
    thread_.reset();
    thread.join();
}

std::expected<OverlayHandle, std::string> spawn_overlay_with(OverlayNotify notify, OverlayPlatformFactory factory,
                                                             OverlayWaker waker) {
    auto [command_sender, command_receiver] = make_channel<OverlayCommand>();
    auto [event_sender, event_receiver] = make_channel<OverlayEvent>();
    auto [started_sender, started_receiver] = make_channel<std::uint32_t>();
    // Held through shared pointers, so the lambda can be copied without copying the channel ends;
    // the thread body moves the contents out once.
    auto ends = std::make_shared<OverlayThreadEnds>(
        OverlayThreadEnds{std::move(command_receiver), std::move(event_sender), std::move(notify)});
    auto started = std::make_shared<Sender<std::uint32_t>>(std::move(started_sender));
    auto thread = NamedThread::spawn("pexlor-overlay", kDefaultThreadStack, [ends, started, factory] {
        // Called inside the thread body because the windows must belong to this thread.
        auto platform = factory();
        run_overlay_thread(*platform, std::move(*ends), std::move(*started));
    });
    if (!thread) return std::unexpected(thread.error());
    // The thread id, or 0 when the thread ended without sending one.
    const std::uint32_t thread_id = started_receiver.recv().value_or(0);
    // A thread that sent no id still yields a handle, not an error; the caller tells by
    // thread_id() being 0.
    return OverlayHandle(std::move(command_sender), std::move(event_receiver), std::move(*thread), thread_id, waker);
}

}  // namespace pexlor::overlay
