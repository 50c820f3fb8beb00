/*
 * Draws the bind that state.showing_bind points at into the alert window and fades it out. Each
 * draw finds the bind, derives the opacity from the elapsed time, fetches the framed content, then
 * places, converts and presents it; a step that yields nothing hides the window instead. Two
 * comparisons save work: key_ keeps the scaled image or laid-out text across the passes of a fade,
 * and shown_ skips a picture that is already up.
 */
#include "overlay/binds/bind_popup.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/common/numeric.hpp"
#include "core/raster/color.hpp"
#include "core/raster/raster.hpp"
#include "overlay/picture/window_picture.hpp"
#include "system/log/logging.hpp"

namespace pexlor::overlay {
namespace {

constexpr std::uint32_t kMargin = 4;

// Clamped while still a double, so the cast stays in range and a tiny result keeps one pixel: 3 at
// scale 0.1 rounds to 0 and becomes 1. The 64-bit result lets callers add margins without
// wrapping.
std::uint64_t scaled_side(std::uint32_t side, double scale) {
    const double rounded = std::round(static_cast<double>(side) * scale);
    return static_cast<std::uint64_t>(std::clamp(rounded, 1.0, static_cast<double>(std::numeric_limits<std::uint32_t>::max())));
}

// The window's picture: the content with a clear margin on every side.
core::Raster framed(const core::Raster& content) {
    const std::uint32_t width = content.width + 2 * kMargin;
    core::Raster window{std::vector<std::uint8_t>(static_cast<std::size_t>(width) * (content.height + 2 * kMargin) * 4, 0),
                        width, content.height + 2 * kMargin};
    const std::size_t row = static_cast<std::size_t>(content.width) * 4;
    // Each row lands kMargin rows down and kMargin pixels in. For content 10 px wide the window is
    // 18 wide, so row 0 starts at pixel 4 * 18 + 4 = 76.
    for (std::uint32_t y = 0; y < content.height; ++y)
        std::memcpy(&window.pixels[((static_cast<std::size_t>(y) + kMargin) * width + kMargin) * 4],
                    &content.pixels[y * row], row);
    return window;
}

}  // namespace

// With a duration of 1000 and a fade of 200, 1100 ms gives (1200 - 1100) / 200 = 0.5, and 1200 ms
// gives 0, which ends the pop-up.
std::optional<double> bind_opacity(std::int64_t elapsed_ms, double duration_ms, double fade_ms) {
    const double e = static_cast<double>(elapsed_ms);
    if (e < duration_ms) return 1.0;
    // Without a fade the pop-up ends right at its duration, and the division below never sees a
    // zero.
    if (fade_ms == 0.0) return std::nullopt;
    const double factor = std::min((duration_ms + fade_ms - e) / fade_ms, 1.0);
    // Written as a negation so that a NaN factor ends the pop-up too.
    if (!(factor > 0.0)) return std::nullopt;
    return factor;
}

std::expected<core::Raster, PictureTooLarge> scale_bind_frame(const OverlayBind& bind, const RgbaFrame& frame,
                                                              double scale) {
    const std::uint64_t dw = scaled_side(bind.width, scale);
    const std::uint64_t dh = scaled_side(bind.height, scale);
    // Checked before the buffer is made and with the margins included, since framed() adds them to
    // the result later.
    if (!picture_size_allowed(dw + 2 * kMargin, dh + 2 * kMargin))
        return std::unexpected(PictureTooLarge{dw + 2 * kMargin, dh + 2 * kMargin});
    auto picture = core::create_raster(static_cast<std::uint32_t>(dw), static_cast<std::uint32_t>(dh));
    if (!picture) return std::unexpected(PictureTooLarge{dw + 2 * kMargin, dh + 2 * kMargin});
    const std::size_t available = frame.pixels.size() / 4;
    for (std::uint64_t y = 0; y < dh; ++y) {
        // At scale 2 output rows 0 and 1 both read source row 0; at 0.5 output row 1 reads source
        // row 2.
        const double sy = std::floor(static_cast<double>(y) / scale);
        // A source side of 0 still gets one output pixel from scaled_side, and there is nothing to
        // sample for it.
        if (sy >= bind.height) continue;
        for (std::uint64_t x = 0; x < dw; ++x) {
            const double sx = std::floor(static_cast<double>(x) / scale);
            if (sx >= bind.width) continue;
            const std::size_t source = static_cast<std::size_t>(sy) * bind.width + static_cast<std::size_t>(sx);
            // Pixels beyond the end of a short frame are left out, and so are fully transparent
            // ones, whose hidden colour would otherwise be copied along.
            if (source >= available || frame.pixels[source * 4 + 3] == 0) continue;
            std::memcpy(&picture->pixels[(y * dw + x) * 4], &frame.pixels[source * 4], 4);
        }
    }
    return std::move(*picture);
}

// The returned pointer refers to content_ and holds only until the content is rebuilt or reset. A
// refusal is remembered as well: the same key with an empty content_ gives null without another
// attempt.
const core::Raster* BindPopup::content_for(const OverlayBind& bind, const ContentKey& key, double size) {
    if (key_ == key) return content_ ? &*content_ : nullptr;
    key_ = key;
    content_.reset();
    std::expected<core::Raster, PictureTooLarge> made = std::unexpected(PictureTooLarge{});
    if (bind.kind == BindKind::image) {
        // Falling back to frames[0] relies on draw() having turned away image binds without
        // frames.
        const auto& frame = key.frame < bind.frames.size() ? bind.frames[key.frame] : bind.frames[0];
        made = scale_bind_frame(bind, frame, size);
    } else {
        const FontFace* font = font_ ? font_() : nullptr;
        // Empty text or a missing font becomes one clear pixel, which counts as content, so no
        // warning is logged.
        if (bind.text.empty() || font == nullptr)
            made = core::Raster{std::vector<std::uint8_t>(4, 0), 1, 1};
        else
            made = layout_bind_text(*font, bind.text, static_cast<float>(size), bind.colour);
    }
    if (made) {
        content_ = framed(*made);
        return &*content_;
    }
    if (too_large_.failed(key.started))
        pexlor::log::logger("pexlor_overlay")
            ->warn("bind pop-up of {}x{} px is too large to draw (max {} px a side, {} px in all)", made.error().width,
                   made.error().height, kMaxPictureSide, kMaxPicturePixels);
    return nullptr;
}

void BindPopup::draw(LayeredWindowPort& alert, const OverlayState& state, ScreenSize screen,
                     std::chrono::steady_clock::time_point now) {
    const auto& showing = state.showing_bind;
    if (!showing || showing->index >= state.binds.size()) {
        shown_.hide(alert);
        key_.reset();
        content_.reset();
        return;
    }
    const OverlayBind& bind = state.binds[showing->index];
    if (bind.kind == BindKind::sound || (bind.kind == BindKind::image && bind.frames.empty())) {
        shown_.hide(alert);
        return;
    }
    const double duration = std::max(bind.durationMs > 0.0 ? bind.durationMs : state.bind_layout.durationMs, 1.0);
    // A `now` before the trigger counts as 0 ms, which shows the pop-up at full opacity.
    const auto elapsed = now > showing->started
                             ? std::chrono::duration_cast<std::chrono::milliseconds>(now - showing->started).count()
                             : std::int64_t{0};
    const auto factor = bind_opacity(elapsed, duration, std::max(state.bind_layout.fadeMs, 0.0));
    if (!factor) {
        shown_.hide(alert);
        return;
    }

    // The start time is part of the key, so a new trigger of the same bind rebuilds its content.
    // The source address is only compared, never read through.
    ContentKey key{showing->index, 0, showing->started, bind.text.data(), 0, bind.colour};
    double size = 0;
    if (bind.kind == BindKind::image) {
        key.frame = showing->frame < bind.frames.size() ? showing->frame : 0;
        key.source = bind.frames[key.frame].pixels.data();
        // The lower limit keeps scale_bind_frame from dividing by zero.
        size = std::max(bind.scale > 0.0 ? bind.scale : state.bind_layout.imageScale, 0.0001);
    } else {
        size = std::clamp(bind.textSize > 0.0 ? bind.textSize : state.bind_layout.textSize, 1.0, 512.0);
    }
    key.size = size;
    const core::Raster* content = content_for(bind, key, size);
    if (content == nullptr) {
        shown_.hide(alert);
        return;
    }

    // These sizes include the margins. The position is the window's centre as a fraction of the
    // screen: posX 0.5 on 1920 px with a 108 px window gives 960 - 54 = 906.
    const std::uint32_t width = content->width;
    const std::uint32_t height = content->height;
    // The position is a hand-editable setting: saturated, NaN as 0.
    const auto x = core::round_to<std::int32_t>(screen.width * state.bind_layout.posX - width / 2.0);
    const auto y = core::round_to<std::int32_t>(screen.height * state.bind_layout.posY - height / 2.0);
    // Converting at the fade's opacity gives each pixel alpha round(a x factor),
    // the same bytes as writing those alphas first and converting at 1.0.
    PictureMakings makings{key, *factor, x, y};
    if (shown_.shows(makings)) return;
    core::to_premultiplied_bgra_into(content->pixels, *factor, bgra_);
    // a failed pop-up is not reported
    shown_.presented(alert.present(x, y, width, height, bgra_), std::move(makings));
}

}  // namespace pexlor::overlay
