/*
 * Pairs each slider with the setting it moves and writes that setting's low, high and step as
 * JSON. The list is built first, then each key is looked up in the core bounds table, so the
 * limits themselves are not repeated here. A key with no row or no usable step throws, and no
 * partial array is returned.
 */
#include "tools/slider_bounds/slider_bounds.hpp"

#include <stdexcept>
#include <string_view>
#include <vector>

#include "core/store/audio_settings.hpp"
#include "core/store/setting_bounds.hpp"
#include "tools/fixture_writer/json_number.hpp"

namespace pexlor::tools {

namespace {

// The name owns its text because the equalizer names are put together at run time. The key is only
// a view, so it must refer to text that outlives the list, as the string literals used here do.
struct Slider {
    std::string name;      // the range input's id
    std::string_view key;  // the setting it moves
};

// The window's sliders and the setting each one moves. The Draw page's
// sliders set its tools, not settings, and are not here.
std::vector<Slider> sliders() {
    // The order of these rows is the order of the output, so moving one changes the fixture text.
    std::vector<Slider> out{
        {"scale", "scale"},
        {"thickness", "thickness"},
        {"gap", "gap"},
        {"offset-x", "offsetX"},
        {"offset-y", "offsetY"},
        {"opacity", "opacity"},
        {"dynamic-base", "dynamicBaseRadius"},
        {"dynamic-max", "dynamicMaxRadius"},
        {"dynamic-expand", "dynamicExpandSpeed"},
        {"dynamic-recover", "dynamicRecoverSpeed"},
        {"dynamic-opacity", "dynamicOpacity"},
        {"dynamic-thickness", "dynamicThickness"},
        {"magnifier-zoom", "magnifierZoom"},
        {"magnifier-size", "magnifierSize"},
        {"magnifier-pos-x", "magnifierPosX"},
        {"magnifier-pos-y", "magnifierPosY"},
        {"cursor-opacity", "cursor.opacity"},
        {"cursor-hotspot-x", "cursor.hotspotX"},
        {"cursor-hotspot-y", "cursor.hotspotY"},
        {"binds-text-size", "bindTextSize"},
        {"binds-image-scale", "bindImageScale"},
        {"binds-duration", "bindDurationMs"},
        {"binds-fade", "bindFadeMs"},
        {"binds-volume", "bindVolume"},
        {"audio-size", "audio.overlaySize"},
        {"audio-opacity", "audio.overlayOpacity"},
        {"audio-pos-x", "audio.overlayPosX"},
        {"audio-pos-y", "audio.overlayPosY"},
        {"audio-limiter-db", "audio.limiterDb"},
        {"audio-boost-db", "audio.boostDb"},
        {"audio-eq-preamp", "audio.customPreamp"},
    };
    // The number of band sliders follows the default gains, so it changes with them. Each band has
    // its own slider name, such as audio-eq-band-0 for the first, but they share one key and
    // therefore the same bounds.
    const std::size_t bands = core::default_audio_settings().customGains.size();
    for (std::size_t band = 0; band < bands; ++band)
        out.push_back({"audio-eq-band-" + std::to_string(band), "audio.customGains"});
    // Added after the bands instead of in the list above, so that the status sliders come last.
    out.push_back({"status-size", "status.textSize"});
    out.push_back({"status-opacity", "status.opacity"});
    return out;
}


}  // namespace

nlohmann::json slider_bounds_json() {
    nlohmann::json out = nlohmann::json::array();
    for (const Slider& slider : sliders()) {
        // A place equal to the table's size means the key was not found, so this must be checked
        // before the table is indexed.
        const std::size_t place = core::setting_bounds_place(slider.key);
        if (place == core::setting_bounds.size()) throw std::invalid_argument("no bounds for " + std::string(slider.key));
        const core::SettingBounds& row = core::setting_bounds[place];
        // A zero or negative step is refused here, so each slider written has a positive one.
        if (row.step <= 0) throw std::invalid_argument("no step for " + std::string(slider.key));
        out.push_back({{"slider", slider.name},
                       {"key", std::string(slider.key)},
                       {"min", json_number(row.low)},
                       {"max", json_number(row.high)},
                       {"step", json_number(row.step)}});
    }
    return out;
}

std::string slider_bounds_text() { return slider_bounds_json().dump(2) + "\n"; }

}  // namespace pexlor::tools
