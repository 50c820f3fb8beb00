#pragma once
// The pop-up of a triggered text or image bind in the alert window: full
// opacity for its duration, then a linear fade.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/raster/raster_types.hpp"
#include "overlay/platform/overlay_ports.hpp"
#include "overlay/platform/shown_picture.hpp"
#include "overlay/state/overlay_state.hpp"
#include "overlay/text/text.hpp"
#include "system/log/repeated_failure.hpp"

namespace pexlor::overlay {

using FontSource = std::function<const FontFace*()>;

// The opacity factor `elapsed_ms` after the trigger; none once the pop-up is gone.
std::optional<double> bind_opacity(std::int64_t elapsed_ms, double duration_ms, double fade_ms);

// Nearest neighbour at `scale` (at least 0.0001), sampling (floor(x / s), floor(y / s)).
std::expected<core::Raster, PictureTooLarge> scale_bind_frame(const OverlayBind& bind, const RgbaFrame& frame,
                                                              double scale);

class BindPopup {
public:
    explicit BindPopup(FontSource font = {}) : font_(std::move(font)) {}
    void draw(LayeredWindowPort& alert, const OverlayState& state, ScreenSize screen,
              std::chrono::steady_clock::time_point now);
    // The last present failed: the pop-up is due again.
    bool failed() const { return shown_.failed(); }

private:
    // What the window picture was made from: within one showing a fade pass
    // reuses it and redoes only the opacity and the conversion.
    struct ContentKey {
        std::size_t index = 0;
        std::size_t frame = 0;
        std::chrono::steady_clock::time_point started;
        const void* source = nullptr;  // the bind's frame pixels or text bytes
        double size = 0;
        core::RgbaColor colour = 0;
        friend bool operator==(const ContentKey&, const ContentKey&) = default;
    };
    // The window picture: the content at one step of the fade, in one place.
    struct PictureMakings {
        ContentKey content;
        double factor = 0;
        std::int32_t x = 0, y = 0;
        friend bool operator==(const PictureMakings&, const PictureMakings&) = default;
    };
    const core::Raster* content_for(const OverlayBind& bind, const ContentKey& key, double size);

    FontSource font_;
    std::optional<ContentKey> key_;
    std::optional<core::Raster> content_;  // framed for the window; none: refused as too large
    // One warning per refused showing: a trigger is the user asking again,
    // while each frame of one showing is not.
    log::RepeatedFailure<std::chrono::steady_clock::time_point> too_large_;
    std::vector<std::uint8_t> bgra_;
    ShownPicture<PictureMakings> shown_;
};

}  // namespace pexlor::overlay
