#include "overlay/loop/render_layers.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include "core/common/numeric.hpp"

#include "core/raster/color.hpp"
#include "overlay/radar/audio_radar.hpp"
#include "overlay/crosshair/crosshair_composition.hpp"
#include "overlay/magnifier/lens_drawing.hpp"
#include "overlay/ring/ring_drawing.hpp"
#include "system/log/logging.hpp"

namespace pexlor::overlay {

namespace {

// The pixels the ring can reach, clipped to the picture.
PixelBox ring_box(const CrosshairPicture& composed, const RingSettings& ring, double radius) {
    const double reach = ring_reach(ring, radius);
    const auto at = [](double edge, std::uint32_t size) {
        return static_cast<std::uint64_t>(std::clamp<std::int64_t>(core::saturate_cast<std::int64_t>(edge), 0, size));
    };
    return {at(std::floor(composed.anchor_x - reach), composed.width), at(std::floor(composed.anchor_y - reach), composed.height),
            at(std::ceil(composed.anchor_x + reach) + 1, composed.width),
            at(std::ceil(composed.anchor_y + reach) + 1, composed.height)};
}

// The ring drawn over the composition's pixels within `box`, and that box
// converted into the window's bytes. `canvas` takes the picture's size, but
// only the box is written in and read out: the ring reaches no pixel outside
// it, and is drawn at the picture's own anchor, so its arithmetic and its
// bytes are those of a ring drawn on the whole picture.
void write_ring_box(const KeptCrosshair& kept, const CrosshairPicture& composed, const RingSettings& ring, double radius,
                    const PixelBox& box, core::Raster& canvas, std::span<std::uint8_t> bgra) {
    const std::size_t row_bytes = std::size_t{composed.width} * 4;
    if (box.empty() || bgra.size() < box.max_y * row_bytes) return;
    canvas.width = composed.width;
    canvas.height = composed.height;
    canvas.pixels.resize(row_bytes * composed.height);
    const std::size_t left = box.min_x * 4, box_bytes = (box.max_x - box.min_x) * 4;
    kept_straight_within(kept, box, canvas.pixels);
    draw_dynamic_ring(canvas, composed.anchor_x, composed.anchor_y, ring, radius);
    for (std::size_t y = box.min_y; y < box.max_y; ++y)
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
    ringed_.reset();  // the lens takes the window's memory
    if (!state.lens) {
        crosshair_shown_.hide(window);
        return;
    }
    const LensCentre centre = lens_centre(state.magnifier, state.mouse, screen);
    CrosshairWindowMakings makings = LensMakings{state.magnifier, {centre.x, centre.y}, *state.lens};
    if (crosshair_shown_.shows(makings)) return;
    auto drawn = draw_lens(state.magnifier, centre, *state.lens);
    if (const auto* refused = std::get_if<LensTooLarge>(&drawn)) {
        if (lens_too_large_.failed({}))
            pexlor::log::logger("pexlor_overlay")
                ->warn("magnifier lens of {0}x{0} px is too large to draw (max {1} px a side, {2} px in all)",
                       refused->side, kMaxPictureSide, kMaxPicturePixels);
        crosshair_shown_.hide(window, std::move(makings));
        return;
    }
    lens_too_large_.clear();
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
        if (too_large_.failed({}))
            pexlor::log::logger("pexlor_overlay")
                ->warn("crosshair picture of {}x{} px is too large to draw (max {} px a side, {} px in all)",
                       refused->width, refused->height, kMaxPictureSide, kMaxPicturePixels);
        crosshair_shown_.hide(window, std::move(makings));
        return;
    }
    too_large_.clear();
    const auto& composed = std::get<CrosshairPicture>(composition);
    std::expected<void, std::string> presented;
    if (!state.ring.enabled) {
        ringed_.reset();
        // Kept converted, or written from the frame: the pass only writes it out.
        presented = window.present_drawn(composed.x, composed.y, composed.width, composed.height,
                                         [&](std::span<std::uint8_t> bgra) { write_kept(kept, bgra); });
    } else {
        // The ring changes from pass to pass and the composition does not:
        // the kept picture goes out as it is, and only the ring's box is
        // drawn anew over a copy of the composition's pixels there. While the
        // window still holds the last ring on this same composition, only
        // the last ring's box goes back to the kept picture.
        auto composition_makings = std::get<CrosshairMakings>(makings);
        composition_makings.ring_radius = 0.0;
        const PixelBox box = ring_box(composed, state.ring, state.ring_radius);
        const std::optional<RingedWindow> last = std::exchange(ringed_, std::nullopt);
        presented = window.present_redrawn(
            composed.x, composed.y, composed.width, composed.height, [&](std::span<std::uint8_t> bgra, bool held) {
                if (held && last && last->composition == composition_makings)
                    write_kept_within(kept, last->box, bgra);
                else
                    write_kept(kept, bgra);
                write_ring_box(kept, composed, state.ring, state.ring_radius, box, ring_box_, bgra);
            });
        if (presented) ringed_ = RingedWindow{std::move(composition_makings), box};
    }
    if (crosshair_shown_.presented(presented, std::move(makings)))
        pexlor::log::logger("pexlor_overlay")->warn("overlay present failed: {}", presented.error());
}

}  // namespace pexlor::overlay
