/*
 * Runs the desktop side of the tray thread. spawn_tray_with builds three channels, starts the
 * thread and blocks until it reports its thread id or ends, then gives the channel ends to a
 * TrayHandle. Commands pass through send, which queues first and wakes second; menu choices come
 * back through try_action. shutdown, also run by the destructor, queues a last command and joins
 * the thread once.
 */
#include "overlay/tray/tray_handle.hpp"

#include <utility>

#include "overlay/tray/tray_loop.hpp"

namespace pexlor::overlay {

TrayHandle::TrayHandle(Sender<TrayCommand> commands, Receiver<TrayAction> actions, std::optional<NamedThread> thread,
                       std::uint32_t thread_id, TrayWaker waker)
    : commands_(std::move(commands)),
      actions_(std::move(actions)),
      thread_(std::move(thread)),
      thread_id_(thread_id),
      waker_(waker) {}

// The moved-from handle must neither wake nor join the thread.
TrayHandle::TrayHandle(TrayHandle&& other) noexcept
    : commands_(std::move(other.commands_)),
      actions_(std::move(other.actions_)),
      thread_(std::move(other.thread_)),
      thread_id_(std::exchange(other.thread_id_, 0)),
      waker_(other.waker_) {
    // Moving from an optional leaves it engaged, so without this reset the old handle's destructor
    // would go on to join.
    other.thread_.reset();
}

TrayHandle::~TrayHandle() { shutdown(); }

void TrayHandle::send(TrayCommand command) {
    (void)commands_.send(std::move(command));
    // The command is queued before the wake, so the woken thread finds it waiting. An id of 0
    // means there is no thread to wake.
    if (thread_id_ != 0 && waker_ != nullptr) waker_(thread_id_);
}

void TrayHandle::set_checks(TrayChecks checks) { send(tray_command::SetChecks{checks}); }

void TrayHandle::set_icon(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height) {
    send(tray_command::SetIcon{{rgba.begin(), rgba.end()}, width, height});
}

std::optional<TrayAction> TrayHandle::try_action() { return actions_.try_recv(); }

void TrayHandle::shutdown() {
    send(tray_command::Shutdown{});
    if (!thread_) return;
    // The member is emptied before the join, so a later call, such as the destructor's, returns
    // above.
    auto thread = std::move(*thread_);
    thread_.reset();
    thread.join();
}

std::expected<TrayHandle, std::string> spawn_tray_with(OverlayNotify notify, TrayChecks checks,
                                                       TrayPlatformFactory factory, TrayWaker waker) {
    auto [command_sender, command_receiver] = make_channel<TrayCommand>();
    auto [action_sender, action_receiver] = make_channel<TrayAction>();
    auto [started_sender, started_receiver] = make_channel<std::uint32_t>();
    // The lambda's captures are const; behind shared pointers the ends can still be moved out on
    // the new thread.
    auto ends = std::make_shared<TrayThreadEnds>(
        TrayThreadEnds{std::move(command_receiver), std::move(action_sender), std::move(notify), checks});
    auto started = std::make_shared<Sender<std::uint32_t>>(std::move(started_sender));
    auto thread = NamedThread::spawn("pexlor-tray", kDefaultThreadStack, [ends, started, factory] {
        auto platform = factory();
        run_tray_thread(*platform, std::move(*ends), std::move(*started));
    });
    if (!thread) return std::unexpected(thread.error());
    // The thread id, or 0 when the thread ended without sending one.
    const std::uint32_t thread_id = started_receiver.recv().value_or(0);
    return TrayHandle(std::move(command_sender), std::move(action_receiver), std::move(*thread), thread_id, waker);
}

}  // namespace pexlor::overlay
