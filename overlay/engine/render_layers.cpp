/*
 * Draws one pass of the crosshair window, which shows either the magnifier lens or the crosshair
 * with its ring. The state picks the content, a drawing step returns a picture or a refusal, and
 * the picture is converted to premultiplied BGRA and presented. With nothing to show, or a picture
 * that is too large, the window is hidden. The two warning flags carry over from pass to pass, so
 * a lasting refusal is logged once.
 */
#include "overlay/engine/render_layers.hpp"

#include "core/raster/color.hpp"
#include "overlay/engine/crosshair_composition.hpp"
#include "overlay/engine/lens_drawing.hpp"
#include "overlay/engine/ring_drawing.hpp"
#include "overlay/log/logging.hpp"

namespace pexlor::overlay {

void LayerRenderer::render_layers(const LayerWindows& windows, const OverlayState& state, ScreenSize screen) {
    render_crosshair(windows.crosshair, state, screen);
    // The audio radar and the bind pop-up draw into their windows here once they exist;
    // until then those windows stay hidden.
}

void LayerRenderer::render_lens(LayeredWindowPort& window, const OverlayState& state, ScreenSize screen) {
    // The magnifier can be on with no lens image to draw; hiding the window keeps an old picture
    // from staying up.
    if (!state.lens) {
        window.hide();
        return;
    }
    auto drawn = draw_lens(state.magnifier, lens_centre(state.magnifier, state.mouse, screen), *state.lens);
    if (const auto* refused = std::get_if<LensTooLarge>(&drawn)) {
        // Only the first refusal of a run logs. The flag is cleared once a lens can be drawn, so a
        // later refusal warns again.
        if (!warned_lens_too_large_)
            pexlor::log::logger("pexlor_overlay")
                ->warn("magnifier lens of {0}x{0} px is too large to draw (max {1} px a side, {2} px in all)",
                       refused->side, kMaxPictureSide, kMaxPicturePixels);
        warned_lens_too_large_ = true;
        window.hide();
        return;
    }
    warned_lens_too_large_ = false;
    auto& lens = std::get<LensDrawing>(drawn);
    core::to_premultiplied_bgra_into(lens.picture.pixels, 1.0, bgra_);
    // A failed presentation of the lens is not worth a message.
    (void)window.present(lens.x, lens.y, lens.picture.width, lens.picture.height, bgra_);
}

void LayerRenderer::render_crosshair(LayeredWindowPort& window, const OverlayState& state, ScreenSize screen) {
    // The lens and the crosshair share one window, so this choice comes before any crosshair work.
    if (state.magnifier.enabled) {
        render_lens(window, state, screen);  // the lens takes this window; no crosshair
        return;
    }
    auto composition =
        compose_crosshair({state.frames, state.frame_index, state.appearance, state.ring, screen});
    // This return leaves the warning flag as it was, so a hidden spell between two refusals does
    // not bring a second warning.
    if (std::holds_alternative<CrosshairHidden>(composition)) {
        window.hide();
        return;
    }
    if (const auto* refused = std::get_if<CrosshairTooLarge>(&composition)) {
        if (!warned_too_large_)
            pexlor::log::logger("pexlor_overlay")
                ->warn("crosshair picture of {}x{} px is too large to draw (max {} px a side, {} px in all)",
                       refused->width, refused->height, kMaxPictureSide, kMaxPicturePixels);
        warned_too_large_ = true;
        window.hide();
        return;
    }
    warned_too_large_ = false;
    auto& picture = std::get<CrosshairPicture>(composition);
    // The pixels are moved into the raster and back, which spares copying the whole picture. The
    // ring goes on after composition, so it is drawn over the crosshair, and before the
    // conversion, while the pixels are still straight-alpha RGBA.
    core::Raster canvas{std::move(picture.rgba), picture.width, picture.height};
    draw_dynamic_ring(canvas, picture.anchor_x, picture.anchor_y, state.ring, state.ring_radius);
    picture.rgba = std::move(canvas.pixels);
    core::to_premultiplied_bgra_into(picture.rgba, 1.0, bgra_);
    // No flag guards this warning: each failed pass logs.
    if (auto presented = window.present(picture.x, picture.y, picture.width, picture.height, bgra_); !presented)
        pexlor::log::logger("pexlor_overlay")->warn("overlay present failed: {}", presented.error());
}

}  // namespace pexlor::overlay
