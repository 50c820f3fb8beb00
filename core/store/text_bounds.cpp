/*
 * Holds names and hotkeys that come from outside to a byte bound, and returns the refusal as text
 * or nothing when they fit. The checks for whole records compare the changed record with the
 * stored one, pass over what is equal, and stop at the first text over its bound. They hand
 * over_long_text a label and a kind; it does the measuring and the wording.
 */
#include "core/store/text_bounds.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

namespace pexlor::core {

namespace {

// Pairs a label with its member so that one loop covers the nine fields. The size is written out:
// a row taken away without lowering it would leave a null member pointer for the loop to follow.
// The order decides which hotkey is named when several are too long.
constexpr std::array<std::pair<std::string_view, std::string Settings::*>, 9> kSettingsHotkeys{{
    {"hotkeyToggle", &Settings::hotkeyToggle},
    {"hotkeySwitch", &Settings::hotkeySwitch},
    {"hotkeyMode", &Settings::hotkeyMode},
    {"hotkeyStatus", &Settings::hotkeyStatus},
    {"hotkeyCursor", &Settings::hotkeyCursor},
    {"hotkeyMagnifier", &Settings::hotkeyMagnifier},
    {"hotkeyZoomIn", &Settings::hotkeyZoomIn},
    {"hotkeyZoomOut", &Settings::hotkeyZoomOut},
    {"hotkeyZoomReset", &Settings::hotkeyZoomReset},
}};

std::string key_label(std::string_view key) { return fmt::format("`{}`", key); }

}  // namespace

std::size_t text_bytes_max(TextKind kind) { return kind == TextKind::name ? kNameBytesMax : kHotkeyBytesMax; }

std::optional<std::string> over_long_text(std::string_view label, std::string_view text, TextKind kind) {
    // The bound itself still passes: a hotkey of 256 bytes is accepted, one of 257 refused.
    if (text.size() <= text_bytes_max(kind)) return std::nullopt;
    return fmt::format("{} is longer than {} bytes", label, text_bytes_max(kind));
}

std::string as_sentence(std::string cause) {
    // Raises ASCII a to z alone, whatever the locale. A cause that starts with a backtick, as the
    // key labels do, keeps its first character and just gains the period.
    if (!cause.empty() && cause.front() >= 'a' && cause.front() <= 'z') cause.front() = char(cause.front() - 'a' + 'A');
    cause += '.';
    return cause;
}

std::optional<std::string> over_long_profile_text(const Profile& changed, const Profile* stored) {
    if (stored != nullptr && changed.name == stored->name) return std::nullopt;
    return over_long_text(key_label("name"), changed.name, TextKind::name);
}

std::optional<std::string> over_long_bind_text(const Bind& changed, const Bind* stored) {
    // An unchanged name skips its own check and no more, since the hotkey may still have changed.
    if (stored == nullptr || changed.name != stored->name)
        if (auto refused = over_long_text(key_label("name"), changed.name, TextKind::name)) return refused;
    if (stored != nullptr && changed.hotkey == stored->hotkey) return std::nullopt;
    return over_long_text(key_label("hotkey"), changed.hotkey, TextKind::hotkey);
}

std::optional<std::string> over_long_settings_text(const Settings& changed, const Settings& stored) {
    for (const auto& [key, field] : kSettingsHotkeys) {
        if (changed.*field == stored.*field) continue;
        if (auto refused = over_long_text(key_label(key), changed.*field, TextKind::hotkey)) return refused;
    }
    return over_long_audio_text(changed.audio, stored.audio);
}

std::optional<std::string> over_long_audio_text(const AudioSettings& changed, const AudioSettings& stored) {
    if (changed.hotkeyAudio != stored.hotkeyAudio)
        if (auto refused = over_long_text(key_label("hotkeyAudio"), changed.hotkeyAudio, TextKind::hotkey)) return refused;
    for (const auto& curve : changed.customProfiles) {
        // Curves are matched by name and not by place, so reordering them or editing their gains
        // does not make an old long name count as new.
        if (std::ranges::find(stored.customProfiles, curve.name, &AudioCustomProfile::name) != stored.customProfiles.end())
            continue;
        if (auto refused = over_long_text("a custom profile's `name`", curve.name, TextKind::name)) return refused;
    }
    return std::nullopt;
}

}  // namespace pexlor::core
