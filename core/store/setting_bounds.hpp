#pragma once
// The range of each numeric setting that the settings window offers on a
// slider, and the range a section's normaliser holds it to where the store
// keeps it in range: one row for both, so the two cannot drift apart. The
// window's sliders are held against these rows by a shared fixture
// (tools/slider_bounds).
#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace pexlor::core {

// How the window shows the value: as stored, or a fraction in hundredths.
enum class BoundsShown : bool { as_stored, in_percent };
// Who keeps the value in range: the window's slider alone (the store keeps
// what it is sent), or the section's normaliser too.
enum class BoundsHeld : bool { by_window, by_store };

struct SettingBounds {
    std::string_view key;  // a top-level key, or "section.key"
    double low = 0;        // bounds and step as the window shows them
    double high = 0;
    double step = 0;  // 0: no slider offers the setting
    BoundsShown shown = BoundsShown::as_stored;
    BoundsHeld held = BoundsHeld::by_window;

    // The bounds in the setting's own unit. Hundredths divide exactly into
    // the same doubles as the fractions written out.
    constexpr double min() const { return shown == BoundsShown::in_percent ? low / 100 : low; }
    constexpr double max() const { return shown == BoundsShown::in_percent ? high / 100 : high; }
};

inline constexpr std::array setting_bounds{
    // Top-level keys have no normaliser: the store keeps what the window sends.
    SettingBounds{"scale", 50, 1000, 10},
    SettingBounds{"thickness", 0, 12, 1},
    SettingBounds{"gap", 0, 20, 1},
    SettingBounds{"offsetX", -400, 400, 1},
    SettingBounds{"offsetY", -400, 400, 1},
    SettingBounds{"opacity", 5, 100, 1, BoundsShown::in_percent},
    SettingBounds{"magnifierZoom", 1, 8, 0.1},
    SettingBounds{"magnifierSize", 100, 600, 10},
    SettingBounds{"magnifierPosX", 0, 100, 1, BoundsShown::in_percent},
    SettingBounds{"magnifierPosY", 0, 100, 1, BoundsShown::in_percent},
    SettingBounds{"dynamicBaseRadius", 4, 300, 1},
    SettingBounds{"dynamicMaxRadius", 4, 400, 1},
    SettingBounds{"dynamicExpandSpeed", 20, 1000, 10},
    SettingBounds{"dynamicRecoverSpeed", 10, 1000, 10},
    SettingBounds{"dynamicOpacity", 5, 100, 1, BoundsShown::in_percent},
    SettingBounds{"dynamicThickness", 1, 12, 1},
    SettingBounds{"bindTextSize", 1, 256, 1},
    SettingBounds{"bindImageScale", 1, 400, 1, BoundsShown::in_percent},
    SettingBounds{"bindDurationMs", 500, 10000, 100},
    SettingBounds{"bindFadeMs", 0, 2000, 50},
    SettingBounds{"bindVolume", 0, 100, 1, BoundsShown::in_percent},

    // The sections' normalisers hold these, also where no slider offers them.
    SettingBounds{"status.textSize", 10, 24, 1, BoundsShown::as_stored, BoundsHeld::by_store},
    SettingBounds{"status.opacity", 20, 100, 1, BoundsShown::as_stored, BoundsHeld::by_store},
    SettingBounds{"status.pingIntervalMs", 500, 5000, 0, BoundsShown::as_stored, BoundsHeld::by_store},

    SettingBounds{"cursor.size", 32, 256, 0, BoundsShown::as_stored, BoundsHeld::by_store},
    SettingBounds{"cursor.opacity", 20, 100, 1, BoundsShown::in_percent, BoundsHeld::by_store},
    SettingBounds{"cursor.hotspotX", 0, 100, 1, BoundsShown::in_percent, BoundsHeld::by_store},
    SettingBounds{"cursor.hotspotY", 0, 100, 1, BoundsShown::in_percent, BoundsHeld::by_store},

    // The custom curve's preamp and each of its gains; a saved curve's share them.
    SettingBounds{"audio.customPreamp", -12, 6, 1, BoundsShown::as_stored, BoundsHeld::by_store},
    SettingBounds{"audio.customGains", -12, 12, 1, BoundsShown::as_stored, BoundsHeld::by_store},
    SettingBounds{"audio.limiterDb", -24, 0, 1, BoundsShown::as_stored, BoundsHeld::by_store},
    SettingBounds{"audio.boostDb", 0, 24, 1, BoundsShown::as_stored, BoundsHeld::by_store},
    SettingBounds{"audio.overlayPosX", 0, 100, 1, BoundsShown::in_percent, BoundsHeld::by_store},
    SettingBounds{"audio.overlayPosY", 0, 100, 1, BoundsShown::in_percent, BoundsHeld::by_store},
    SettingBounds{"audio.overlaySize", 160, 400, 10, BoundsShown::as_stored, BoundsHeld::by_store},
    SettingBounds{"audio.overlayOpacity", 0, 100, 1, BoundsShown::in_percent, BoundsHeld::by_store},
};

// The place of `key`'s row in the table; the table's size when it has none.
constexpr std::size_t setting_bounds_place(std::string_view key) {
    std::size_t place = 0;
    while (place < setting_bounds.size() && setting_bounds[place].key != key) ++place;
    return place;
}

// The row of `key`; a key without a row does not compile.
consteval SettingBounds setting_bounds_of(std::string_view key) {
    const std::size_t place = setting_bounds_place(key);
    if (place == setting_bounds.size()) throw "no bounds for this setting";
    return setting_bounds[place];
}

// `value` held to the row's bounds, both included.
template <class T>
constexpr T clamp_to_bounds(T value, const SettingBounds& bounds) {
    return std::clamp(value, static_cast<T>(bounds.min()), static_cast<T>(bounds.max()));
}

}  // namespace pexlor::core
