#include "overlay/loop/render_layers.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/common/numeric.hpp"

#include "core/raster/color.hpp"
#include "overlay/radar/audio_radar.hpp"
#include "overlay/crosshair/crosshair_composition.hpp"
#include "overlay/magnifier/lens_drawing.hpp"
#include "overlay/ring/ring_drawing.hpp"
#include "overlay/crosshair/window_pixels.hpp"
#include "system/log/logging.hpp"

namespace pexlor::overlay {

namespace {

// The ring drawn over the composition's pixels within the ring's reach, and
// that box converted into the window's bytes. `canvas` takes the picture's
// size, but only the box is copied in and read out: the ring reaches no
// pixel outside it, and is drawn at the picture's own anchor, so its
// arithmetic and its bytes are those of a ring drawn on the whole picture.
void write_ring_box(const CrosshairPicture& composed, const RingSettings& ring, double radius, core::Raster& canvas,
                    std::span<std::uint8_t> bgra) {
    const double reach = ring_reach(ring, radius);
    const auto at = [](double edge, std::uint32_t size) {
        return static_cast<std::size_t>(std::clamp<std::int64_t>(core::saturate_cast<std::int64_t>(edge), 0, size));
    };
    const std::size_t x0 = at(std::floor(composed.anchor_x - reach), composed.width);
    const std::size_t y0 = at(std::floor(composed.anchor_y - reach), composed.height);
    const std::size_t x1 = at(std::ceil(composed.anchor_x + reach) + 1, composed.width);
    const std::size_t y1 = at(std::ceil(composed.anchor_y + reach) + 1, composed.height);
    const std::size_t row_bytes = std::size_t{composed.width} * 4;
    if (x0 >= x1 || y0 >= y1 || bgra.size() < y1 * row_bytes) return;
    canvas.width = composed.width;
    canvas.height = composed.height;
    canvas.pixels.resize(composed.rgba.size());
    const std::size_t left = x0 * 4, box_bytes = (x1 - x0) * 4;
    for (std::size_t y = y0; y < y1; ++y)
        std::memcpy(canvas.pixels.data() + y * row_bytes + left, composed.rgba.data() + y * row_bytes + left, box_bytes);
    draw_dynamic_ring(canvas, composed.anchor_x, composed.anchor_y, ring, radius);
    for (std::size_t y = y0; y < y1; ++y)
        core::to_premultiplied_bgra_into(std::span<const std::uint8_t>(canvas.pixels).subspan(y * row_bytes + left, box_bytes),
                                         1.0, bgra.subspan(y * row_bytes + left, box_bytes));
}

}  // namespace

bool LayerRenderer::render_layers(const LayerWindows& windows, const OverlayState& state, ScreenSize screen,
                                  std::chrono::steady_clock::time_point now) {
    render_crosshair(windows.crosshair, state, screen);
    render_audio_radar(windows.audio, state.audio, screen, radar_);
    popup_.draw(windows.alert, state, screen, now);
    return !crosshair_shown_.failed() && !radar_.shown.failed() && !popup_.failed();
}

void LayerRenderer::render_lens(LayeredWindowPort& window, const OverlayState& state, ScreenSize screen) {
    if (!state.lens) {
        crosshair_shown_.hide(window);
        return;
    }
    const LensCentre centre = lens_centre(state.magnifier, state.mouse, screen);
    CrosshairWindowMakings makings = LensMakings{state.magnifier, {centre.x, centre.y}, *state.lens};
    if (crosshair_shown_.shows(makings)) return;
    auto drawn = draw_lens(state.magnifier, centre, *state.lens);
    if (const auto* refused = std::get_if<LensTooLarge>(&drawn)) {
        if (!warned_lens_too_large_)
            pexlor::log::logger("pexlor_overlay")
                ->warn("magnifier lens of {0}x{0} px is too large to draw (max {1} px a side, {2} px in all)",
                       refused->side, kMaxPictureSide, kMaxPicturePixels);
        warned_lens_too_large_ = true;
        crosshair_shown_.hide(window, std::move(makings));
        return;
    }
    warned_lens_too_large_ = false;
    auto& lens = std::get<LensDrawing>(drawn);
    core::to_premultiplied_bgra_into(lens.picture.pixels, 1.0, lens_bgra_);
    // A failed presentation of the lens is not worth a message.
    crosshair_shown_.presented(window.present(lens.x, lens.y, lens.picture.width, lens.picture.height, lens_bgra_),
                               std::move(makings));
}

void LayerRenderer::render_crosshair(LayeredWindowPort& window, const OverlayState& state, ScreenSize screen) {
    if (state.magnifier.enabled) {
        render_lens(window, state, screen);  // the lens takes this window; no crosshair
        return;
    }
    CrosshairWindowMakings makings =
        CrosshairMakings{state.frames.revision(), state.frame_index, state.appearance, state.ring,
                         state.ring.enabled ? state.ring_radius : 0.0, {screen.width, screen.height}};
    if (crosshair_shown_.shows(makings)) return;
    const auto& kept = crosshairs_.get({*state.frames, state.frame_index, state.appearance, state.ring, screen}, state.frames.revision());
    const auto& composition = kept.composition;
    if (std::holds_alternative<CrosshairHidden>(composition)) {
        crosshair_shown_.hide(window, std::move(makings));
        return;
    }
    if (const auto* refused = std::get_if<CrosshairTooLarge>(&composition)) {
        if (!warned_too_large_)
            pexlor::log::logger("pexlor_overlay")
                ->warn("crosshair picture of {}x{} px is too large to draw (max {} px a side, {} px in all)",
                       refused->width, refused->height, kMaxPictureSide, kMaxPicturePixels);
        warned_too_large_ = true;
        crosshair_shown_.hide(window, std::move(makings));
        return;
    }
    warned_too_large_ = false;
    const auto& composed = std::get<CrosshairPicture>(composition);
    LayeredWindowPort::DrawPixels draw;
    if (!state.ring.enabled) {
        // Kept converted: the pass only writes the kept rows out.
        draw = [&](std::span<std::uint8_t> bgra) { write_rows(kept.rows, bgra); };
    } else {
        // The ring changes from pass to pass and the composition does not:
        // the kept rows go out as they are, and only the ring's box is drawn
        // anew over a copy of the composition's pixels there.
        draw = [&](std::span<std::uint8_t> bgra) {
            write_rows(kept.rows, bgra);
            write_ring_box(composed, state.ring, state.ring_radius, ring_box_, bgra);
        };
    }
    const auto presented = window.present_drawn(composed.x, composed.y, composed.width, composed.height, draw);
    crosshair_shown_.presented(presented, std::move(makings));
    if (!presented && !crosshair_shown_.failed_again())
        pexlor::log::logger("pexlor_overlay")->warn("overlay present failed: {}", presented.error());
}

}  // namespace pexlor::overlay
