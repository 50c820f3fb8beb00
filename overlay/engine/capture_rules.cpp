/*
 * Keeps the exclusion of the overlay's windows in step with the running captures and records which
 * display output a window shows on, both through the context's capture service.
 */
#include "overlay/engine/capture_rules.hpp"

namespace pexlor::overlay {

void follow_capture_exclusion(OverlayState& state, const CommandContext& context) {
    const bool wanted = state.capture.has_value() || state.frame_rate.capture.has_value();
    // Without a service the flag stays unchanged, so a later call still sees the difference.
    if (wanted == state.overlay_excluded_from_capture || context.window_capture == nullptr) return;
    context.window_capture->exclude_from_capture(context.overlay_windows, wanted);
    state.overlay_excluded_from_capture = wanted;
}

std::optional<DisplayOutput> output_showing(WindowHandle window, const CommandContext& context) {
    if (context.window_capture == nullptr || window == 0) return std::nullopt;
    return context.window_capture->output_showing(window);
}

bool moved_to_another_output(std::optional<DisplayOutput>& recorded, WindowHandle window,
                             const CommandContext& context) {
    const auto now_on = output_showing(window, context);
    if (!now_on || now_on == recorded) return false;
    // The first output recorded is not a move.
    const bool moved = recorded.has_value();
    recorded = now_on;
    return moved;
}

}  // namespace pexlor::overlay
