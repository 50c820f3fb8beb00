#pragma once
// The `status` section of the settings: the status panel.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/store/extra_map.hpp"

namespace pexlor::core {

// Default `pingHost`, also the normaliser's replacement for an unusable one.
inline constexpr std::string_view default_ping_host = "1.1.1.1";
// One of ping_interval_choices.
inline constexpr std::uint32_t default_ping_interval_ms = 1000;

struct StatusSettings {
    bool enabled = false;
    bool compact = false;
    std::uint32_t textSize = 14;
    std::uint32_t opacity = 92;
    std::string corner = "top_right";
    bool showAppearance = true;
    bool showMagnifier = true;
    bool showRadar = true;
    bool showCursor = true;
    bool showProfile = true;
    bool showFps = false;
    bool showConnection = false;
    bool showPing = false;
    bool showLoss = false;
    std::string pingHost = std::string(default_ping_host);
    std::uint32_t pingIntervalMs = default_ping_interval_ms;
    ExtraMap extra;

    friend bool operator==(const StatusSettings&, const StatusSettings&) = default;
};

inline StatusSettings default_status_settings() { return {}; }

// How many characters (Unicode scalars) of the active profile's name the
// panel shows; a longer name is cut there and ends in "...". The settings
// window gets it through tools/setting_words.
inline constexpr std::size_t status_profile_characters = 28;

// The `corner` words by place: bit 0 is the right side, bit 1 the bottom. The
// settings window gets them through tools/setting_words.
inline constexpr std::array<std::string_view, 4> status_corners{"top_left", "top_right", "bottom_left",
                                                                "bottom_right"};

// The probe intervals the settings window offers, in ms, in order. The store
// keeps any interval within its bounds row, listed or not, and the window
// shows an unlisted one as it is. The window gets them through
// tools/setting_words.
inline constexpr std::array<std::uint32_t, 4> ping_interval_choices{500, 1000, 2000, 5000};

// The place of a corner word; an unknown one is the normaliser's "top_right".
constexpr std::uint8_t status_corner_place(std::string_view corner) {
    for (std::size_t place = 0; place < status_corners.size(); ++place)
        if (status_corners[place] == corner) return static_cast<std::uint8_t>(place);
    return 1;
}

// textSize, opacity and pingIntervalMs held to their setting_bounds rows; an
// unknown corner becomes "top_right"; pingHost trimmed, and replaced by the
// default when empty, 254 or more characters long, or holding white space.
StatusSettings normalize_status_settings(StatusSettings status);

}  // namespace pexlor::core
