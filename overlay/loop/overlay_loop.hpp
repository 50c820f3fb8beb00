#pragma once
// The body of the pexlor-overlay thread: owns the windows and the state,
// applies commands, draws what is dirty, reports events and sleeps in a
// message wait whose timeout depends on what animates.
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "system/common/channel.hpp"
#include "overlay/loop/apply_command.hpp"
#include "overlay/messages/overlay_messages.hpp"
#include "overlay/platform/overlay_ports.hpp"
#include "overlay/platform/shown_picture.hpp"
#include "overlay/state/overlay_state.hpp"
#include "overlay/loop/render_layers.hpp"
#include "system/log/repeated_failure.hpp"

namespace pexlor::overlay {

struct OverlayThreadEnds {
    system::Receiver<OverlayCommand> commands;
    system::Sender<OverlayEvent> events;
    OverlayNotify notify;
};

class OverlayLoop {
public:
    // Creates the four windows; none (after logging the failed one) when one
    // fails. `crosshair_budget`: the bytes of composed crosshair pictures kept.
    static std::unique_ptr<OverlayLoop> start(OverlayPlatform& platform, OverlayThreadEnds ends,
                                              std::size_t crosshair_budget = ComposedCrosshairs::kKeptBytes);
    ~OverlayLoop();

    // Before the first pass: drains the commands sent while the windows were made.
    // False when a Quit was among them.
    bool drain_initial_commands();
    // One pass; false when the loop ends (Quit or WM_QUIT).
    bool run_pass();

    const OverlayState& state() const { return state_; }
    const LayerRenderer& renderer() const { return renderer_; }

private:
    OverlayLoop(OverlayPlatform& platform, OverlayThreadEnds ends,
                std::array<std::unique_ptr<LayeredWindowPort>, 4> windows, std::size_t crosshair_budget);
    void send_event(OverlayEvent event);
    void drain_commands();
    void handle_hotkeys(const std::vector<std::int32_t>& ids);
    void advance_time();
    void finish();
    CommandContext command_context();

    OverlayPlatform& platform_;
    OverlayThreadEnds ends_;
    std::array<std::unique_ptr<LayeredWindowPort>, 4> windows_;
    OverlayState state_;
    std::string fonts_folder_;
    LayerRenderer renderer_;
    // While a failed present is due: the longest wait before the next try.
    std::optional<std::chrono::milliseconds> retry_wait_;
    log::RepeatedFailure<> status_failure_;  // the status panel's last failed present
};

// The thread body: starts, sends the thread id (0 when a window failed) on
// `started`, runs the passes and releases everything.
void run_overlay_thread(OverlayPlatform& platform, OverlayThreadEnds ends, system::Sender<std::uint32_t> started);

}  // namespace pexlor::overlay
