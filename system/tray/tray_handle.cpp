/*
 * Turns calls on the handle into queued commands and starts the thread that consumes them.
 */
#include "system/tray/tray_handle.hpp"

#include <utility>

#include "system/tray/tray_loop.hpp"

namespace pexlor::system {

void TrayHandle::set_checks(TrayChecks checks) { send(tray_command::SetChecks{checks}); }

void TrayHandle::set_icon(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height) {
    // The command owns its bytes, so the caller's buffer may go before the tray thread reads them.
    send(tray_command::SetIcon{{rgba.begin(), rgba.end()}, width, height});
}

std::expected<TrayHandle, std::string> spawn_tray_with(WakeNotify notify, TrayChecks checks,
                                                       TrayPlatformFactory factory, TrayWaker waker) {
    return spawn_thread_handle<TrayHandle>(
        "pexlor-tray", waker,
        [notify = std::move(notify), checks, factory = std::move(factory)](
            Receiver<TrayCommand> commands, Sender<TrayAction> actions, Sender<std::uint32_t> started) {
            // The platform must outlive the loop, whose destructor still calls it; run_tray_thread
            // destroys the loop before it returns.
            auto platform = factory();
            run_tray_thread(*platform, TrayThreadEnds{std::move(commands), std::move(actions), notify, checks},
                            std::move(started));
        });
}

}  // namespace pexlor::system
