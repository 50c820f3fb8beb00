#pragma once
// What the lens and the frame counter obey together. Both duplicate a display
// output, so the overlay's own windows are kept out of the image while either
// runs, and a window that moves to another output is followed there.
#include <optional>

#include "overlay/engine/command_context.hpp"
#include "overlay/engine/overlay_state.hpp"

namespace pexlor::overlay {

// Called wherever the lens or the counting capture starts or stops: the
// overlay is excluded while either runs (its animation, ring and panel would
// count as the game's frames, and the lens would magnify itself) and let back
// once neither does.
void follow_capture_exclusion(OverlayState& state, const CommandContext& context);

// The output that shows the window now, when the capture service can tell.
std::optional<DisplayOutput> output_showing(WindowHandle window, const CommandContext& context);

// True when the window now shows on another output than `recorded`, which
// takes the new one either way, so a reopening that fails is tried once per move.
bool moved_to_another_output(std::optional<DisplayOutput>& recorded, WindowHandle window,
                             const CommandContext& context);

}  // namespace pexlor::overlay
