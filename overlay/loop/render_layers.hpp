#pragma once
// The drawing pass: redraws and presents the crosshair, audio and alert windows.
#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

#include "overlay/radar/audio_radar.hpp"
#include "overlay/binds/bind_popup.hpp"
#include "overlay/crosshair/composed_crosshairs.hpp"
#include "overlay/platform/overlay_ports.hpp"
#include "overlay/platform/shown_picture.hpp"
#include "overlay/state/overlay_state.hpp"
#include "system/log/repeated_failure.hpp"

namespace pexlor::overlay {

struct LayerWindows {
    LayeredWindowPort& crosshair;
    LayeredWindowPort& alert;
    LayeredWindowPort& audio;
};

class LayerRenderer {
public:
    // `bind_font` gives the text binds' font when the first one is drawn;
    // `crosshair_budget` bounds the composed crosshair pictures kept.
    explicit LayerRenderer(FontSource bind_font = {}, std::size_t crosshair_budget = ComposedCrosshairs::kKeptBytes)
        : crosshairs_(crosshair_budget), popup_(std::move(bind_font)) {}
    // `now` times a showing bind's fade. False when a window's present
    // failed: the layers are due again.
    bool render_layers(const LayerWindows& windows, const OverlayState& state, ScreenSize screen,
                       std::chrono::steady_clock::time_point now = {});
    const ComposedCrosshairs& crosshairs() const { return crosshairs_; }

private:
    // What the crosshair window's picture is made of, crosshair or lens.
    struct CrosshairMakings {
        std::uint64_t frames_revision = 0;
        std::size_t frame_index = 0;
        CrosshairAppearance appearance;
        RingSettings ring;
        double ring_radius = 0.0;  // 0 while the ring is off
        std::pair<std::int32_t, std::int32_t> screen;
        friend bool operator==(const CrosshairMakings&, const CrosshairMakings&) = default;
    };
    struct LensMakings {
        MagnifierSettings settings;
        std::pair<double, double> centre;
        LensPicture picture;
        friend bool operator==(const LensMakings&, const LensMakings&) = default;
    };

    void render_crosshair(LayeredWindowPort& window, const OverlayState& state, ScreenSize screen);
    void render_lens(LayeredWindowPort& window, const OverlayState& state, ScreenSize screen);
    // One warning per run of refused pictures, not one per pass: its size
    // is no part of the failure, since a size dragged through the refused
    // ones would give a warning a step.
    log::RepeatedFailure<std::monostate> too_large_;
    log::RepeatedFailure<std::monostate> lens_too_large_;
    using CrosshairWindowMakings = std::variant<CrosshairMakings, LensMakings>;
    ShownPicture<CrosshairWindowMakings> crosshair_shown_;
    ComposedCrosshairs crosshairs_;
    // The composition's pixels within the ring's box, the ring drawn on
    // them; the rest is stale. Kept, so that a pass costs no fresh pages.
    core::Raster ring_box_;
    // What the crosshair window's memory holds after a ringed present: the
    // composition (its makings but the radius) and the ring's box on it.
    struct RingedWindow {
        CrosshairMakings composition;
        PixelBox box;
    };
    std::optional<RingedWindow> ringed_;
    std::vector<std::uint8_t> lens_bgra_;  // reused: see to_premultiplied_bgra_into
    BindPopup popup_;
    RadarBuffers radar_;
};

}  // namespace pexlor::overlay
