#pragma once
// The drawing pass: redraws and presents the crosshair, audio and alert windows.
#include "overlay/engine/overlay_ports.hpp"
#include "overlay/engine/overlay_state.hpp"

namespace pexlor::overlay {

struct LayerWindows {
    LayeredWindowPort& crosshair;
    LayeredWindowPort& alert;
    LayeredWindowPort& audio;
};

class LayerRenderer {
public:
    void render_layers(const LayerWindows& windows, const OverlayState& state, ScreenSize screen);

private:
    void render_crosshair(LayeredWindowPort& window, const OverlayState& state, ScreenSize screen);
    void render_lens(LayeredWindowPort& window, const OverlayState& state, ScreenSize screen);
    // One warning per run of refused pictures, not one per pass.
    bool warned_too_large_ = false;
    bool warned_lens_too_large_ = false;
    // The last window picture's buffer, drawn into again by the next pass:
    // a fresh multi-megabyte buffer per pass costs more in new pages than the drawing.
    std::vector<std::uint8_t> picture_storage_;
    std::vector<std::uint8_t> lens_bgra_;  // reused: see to_premultiplied_bgra_into
};

}  // namespace pexlor::overlay
