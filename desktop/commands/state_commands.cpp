#include "desktop/commands/state_commands.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "core/store/settings_codec.hpp"
#include "core/store/settings_value.hpp"
#include "core/store/text_bounds.hpp"
#include "desktop/commands/dispatcher.hpp"
#include "desktop/shell/magnifier_activation.hpp"
#include "desktop/shell/persistence.hpp"
#include "desktop/shell/pointer_sync.hpp"
#include "desktop/shell/publication.hpp"
#include "desktop/shell/shell_log.hpp"
#include "desktop/shell/shell_payloads.hpp"
#include "desktop/shell/shell_services.hpp"
#include "desktop/shell/switches.hpp"

namespace pexlor::desktop {

namespace {

// The stored settings as settings_to_json_value's text, the one the last
// snapshot carried when nothing has changed since.
TextPieces stored_settings_text(Shell& shell) {
    auto store = shell.store.lock();
    TextPieces text;
    text.append(shell.settings_text.lock()->text_for(store->data.settings));
    return text;
}

// `audio` belongs to the audio commands; `status` and `cursor` objects merge
// one level deep; anything else replaces (or adds) its key.
void merge_partial(nlohmann::json& settings, const nlohmann::json& partial) {
    for (const auto& [key, value] : partial.items()) {
        if (key == "audio") continue;
        if ((key == "status" || key == "cursor") && value.is_object() && settings[key].is_object()) {
            for (const auto& [inner, inner_value] : value.items()) settings[key][inner] = inner_value;
            continue;
        }
        settings[key] = value;
    }
}

// An update made only of keys that change what the overlay draws leaves the
// hotkeys registered.
bool all_drawn_only(const nlohmann::json& partial) {
    if (partial.empty()) return false;
    for (const auto& [key, value] : partial.items())
        if (!core::settings_codec::key_has_use(core::settings_codec::settings_codecs, key,
                                               core::settings_codec::drawn_only))
            return false;
    return true;
}

// A live update's keys read straight into a copy of the stored settings,
// each by its own row: what the round trip through the whole settings value
// gives, without encoding and reading back a hundred other keys. None when
// a value does not read (nothing is stored then).
std::optional<core::Settings> with_live_keys(const core::Settings& stored, const nlohmann::json& partial) {
    core::Settings next = stored;
    for (const auto& [key, value] : partial.items()) {
        const auto& codecs = core::settings_codec::settings_codecs;
        const auto row = std::ranges::find_if(codecs, [&](const auto& codec) { return codec.key == key; });
        if (row == codecs.end() || !row->from_value(value, next)) return std::nullopt;
    }
    return next;
}

std::optional<core::Settings> merged_settings(const core::Settings& stored, const nlohmann::json& partial,
                                              bool live) {
    if (live) return with_live_keys(stored, partial);
    auto merged = core::settings_to_json_value(stored);
    merge_partial(merged, partial);
    auto read = core::deserialize_settings(merged);
    if (!read) return std::nullopt;
    return std::move(*read);
}

}  // namespace

// The cached profile texts make this far cheaper than building a JSON value.
// With the keys, so that a page reloading after a frame it could not read
// holds the texts the next frame names by key; the host is told them too, so
// the page's stream starts from what the page now holds.
void handle_state_get(CommandCall& call) {
    const auto parts = state_snapshot_parts(call.shell());
    std::vector<std::string> keys;
    keys.reserve(parts.profiles.size());
    for (const auto& profile : parts.profiles) keys.push_back(profile.key);
    call.resolve_state(whole_state_pieces(parts, ProfileKeys::listed), std::move(keys));
}

void handle_settings_update(CommandCall& call) {
    Shell& shell = call.shell();
    const auto& partial = call.argument<nlohmann::json>(0);
    if (!partial.is_object()) {
        call.resolve_text(stored_settings_text(shell));
        return;
    }
    const bool fast_path = all_drawn_only(partial);
    const bool has_cursor = partial.contains("cursor");

    bool autostart_changed = false;
    bool source_named = false;
    bool launch_on_startup = false;
    std::optional<std::string> refused;
    {
        auto store = shell.store.lock();
        auto read = merged_settings(store->data.settings, partial, fast_path);
        if (read) refused = core::over_long_settings_text(*read, store->data.settings);
        if (read && !refused) {
            read->status = core::normalize_status_settings(std::move(read->status));
            read->cursor = core::normalize_cursor_settings(std::move(read->cursor));
            autostart_changed = read->launchOnStartup != store->data.settings.launchOnStartup;
            launch_on_startup = read->launchOnStartup;
            source_named = partial.contains("magnifierSourceName") || partial.contains("magnifierSourceId");
            store->data.settings = std::move(*read);
            shell.radar_look.remake(store->data.settings.audio);
        }
    }
    if (refused) {
        call.reject_argument("partial", *refused);
        return;
    }

    if (autostart_changed) {
        if (auto written = call.services().set_autostart(launch_on_startup); !written)
            shell_log()->warn("{}", written.error());
    }
    if (source_named) resolve_magnifier_source(shell);
    schedule_save(shell);
    shell.overlay.send(overlay::command::SetAppearance{appearance_payload(shell)});
    shell.overlay.send(overlay::command::SetRing{ring_payload(shell)});
    push_bind_layout(shell);
    push_magnifier(shell);
    push_tray_state(shell);
    if (has_cursor) apply_cursor(shell, false);
    if (!fast_path) shell.overlay.send(overlay::command::SetHotkeys{hotkeys_payload(shell)});
    notify_state_changed(shell);

    call.resolve_text(stored_settings_text(shell));
}

void handle_overlay_set_visible(CommandCall& call) {
    Shell& shell = call.shell();
    set_switch(shell, Switch::crosshair, call.argument<bool>(0));
    notify_state_changed(shell);
    bool visible = false;
    {
        auto store = shell.store.lock();
        visible = store->data.settings.overlayVisible;
    }
    call.resolve(visible);
}

void handle_overlay_toggle(CommandCall& call) {
    Shell& shell = call.shell();
    const bool visible = toggle_switch(shell, Switch::crosshair);
    notify_state_changed(shell);
    call.resolve(visible);
}

void handle_magnifier_list_sources(CommandCall& call) {
    const auto windows = call.services().capture_sources().list_capture_sources();
    // A chosen window that was closed and opened again is found anew.
    resolve_magnifier_source(call.shell());
    auto entries = nlohmann::json::array();
    for (const auto& window : windows)
        entries.push_back({{"id", window.title}, {"kind", "window"}, {"name", window.title}});
    call.resolve(std::move(entries));
}

}  // namespace pexlor::desktop
