/*
 * Starts the overlay thread and gives it its body: make the platform, then run the loop on it
 * until it ends. Commands, events and the start signal travel through channels that the thread
 * helper passes in.
 */
#include "overlay/loop/overlay_handle.hpp"

#include <utility>

#include "overlay/loop/overlay_loop.hpp"
#include "system/log/logging.hpp"

namespace pexlor::overlay {

std::expected<OverlayHandle, std::string> spawn_overlay_with(OverlayNotify notify, OverlayPlatformFactory factory,
                                                             OverlayWaker waker) {
    return system::spawn_thread_handle<OverlayHandle>(
        "pexlor-overlay", waker,
        [notify = std::move(notify), factory = std::move(factory)](system::Receiver<OverlayCommand> commands,
                                                                  system::Sender<OverlayEvent> events,
                                                                  system::Sender<std::uint32_t> started) {
            // Lives in this lambda, so it outlasts the loop that refers to it and is destroyed on
            // the thread that made it.
            auto platform = factory();
            pexlor::log::logger("pexlor_overlay")->debug("start: overlay platform made");
            run_overlay_thread(*platform, OverlayThreadEnds{std::move(commands), std::move(events), notify},
                               std::move(started));
        });
}

}  // namespace pexlor::overlay
