#include "desktop/shell/publication.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "core/store/audio_settings_value.hpp"
#include "core/store/record_value.hpp"
#include "core/store/settings_value.hpp"
#include "desktop/shell/shell_payloads.hpp"
#include "desktop/shell/status_metrics_json.hpp"
#include "system/log/logging.hpp"

namespace pexlor::desktop {
namespace {

// What the snapshot reads outside the store lock, each lock on its own.
struct SideState {
    CaptureStatus capture;
    ApoStatus apo;
    overlay::StatusMetrics metrics;
    bool cursor_active = false;
    std::optional<std::string> cursor_error;
};

template <typename T>
T copy_or_default(Guarded<T>& guarded) {
    auto guard = guarded.lock_unless_broken();
    return guard ? **guard : T{};
}

SideState read_side_state(Shell& shell) {
    SideState side;
    side.capture = audio_engine_capture_status(shell.audio);
    side.apo = copy_or_default(shell.apo_status);
    side.metrics = copy_or_default(shell.status_metrics);
    side.cursor_active = shell.pointer->custom_cursor_active();
    side.cursor_error = copy_or_default(shell.cursor_error);
    return side;
}

// The members read under the store lock but `profiles` and `settings`,
// with the snapshot's number taken there too.
nlohmann::json store_members(Shell& shell, const core::StoreData& data) {
    nlohmann::json binds = nlohmann::json::array();
    for (const core::Bind& bind : data.binds) binds.push_back(core::serialize_bind(bind));
    const auto& active = data.settings.activeProfileId;
    return {
        {"activeProfileId", active ? nlohmann::json(*active) : nlohmann::json(nullptr)},
        {"audio", core::serialize_audio_settings(data.settings.audio)},
        {"binds", std::move(binds)},
        {std::string(kSnapshotNumberMember), shell.snapshots_made.fetch_add(1) + 1},
        {std::string(kSnapshotRunMember), shell.run},
    };
}

// Read after the store, so that the number orders these members as well: a
// snapshot numbered after another read them after the other took its number.
void add_side_members(Shell& shell, nlohmann::json& snapshot) {
    const SideState side = read_side_state(shell);
    snapshot["audioStatus"] = audio_status_json(side.capture, side.apo);
    snapshot["cursorActive"] = side.cursor_active;
    snapshot["cursorError"] = side.cursor_error ? nlohmann::json(*side.cursor_error) : nlohmann::json(nullptr);
    snapshot["dynamicInputAvailable"] = true;
    snapshot["magnifierActive"] = shell.magnifier_active.load();
    snapshot["statusMetrics"] = serialize_status_metrics(side.metrics);
}

constexpr std::string_view kProfilesKey = "profiles";
constexpr std::string_view kSettingsKey = "settings";

constexpr std::array<std::string_view, 2> kClipWords = {"on", "off"};

}  // namespace

nlohmann::json state_snapshot(Shell& shell) {
    nlohmann::json snapshot;
    {
        auto store = shell.store.lock();
        snapshot = store_members(shell, store->data);
        snapshot[kSettingsKey] = core::settings_to_json_value(store->data.settings);
        nlohmann::json profiles = nlohmann::json::array();
        for (const core::Profile& profile : store->data.profiles) profiles.push_back(core::serialize_profile(profile));
        snapshot[kProfilesKey] = std::move(profiles);
    }
    add_side_members(shell, snapshot);
    return snapshot;
}

StateParts state_snapshot_parts(Shell& shell) {
    nlohmann::json rest;
    std::vector<SharedEncodedProfile> profiles;
    std::shared_ptr<const std::string> settings;
    {
        // The audio thread's radar payload waits on the store lock: under
        // it only small copies, cache checks and the profiles that changed.
        auto store = shell.store.lock();
        rest = store_members(shell, store->data);
        profiles = shell.profile_texts.lock()->texts_for(store->data.profiles);
        settings = shell.settings_text.lock()->text_for(store->data.settings);
    }
    add_side_members(shell, rest);
    StateParts parts;
    parts.head = "{";
    bool settings_written = false;
    for (const auto& member : rest.items()) {
        if (member.key() < kProfilesKey) {
            parts.head += nlohmann::json(member.key()).dump() + ':' + member.value().dump() + ',';
            continue;
        }
        // The keys in byte order, `settings` among them.
        if (!settings_written && member.key() > kSettingsKey) {
            parts.tail.append(",\"").append(kSettingsKey).append("\":").append(*settings);
            settings_written = true;
        }
        parts.tail += ',' + nlohmann::json(member.key()).dump() + ':' + member.value().dump();
    }
    if (!settings_written) parts.tail.append(",\"").append(kSettingsKey).append("\":").append(*settings);
    parts.tail += '}';
    parts.profiles.reserve(profiles.size());
    for (auto& entry : profiles) {
        // Revisions count from 1 again in every run: the run keeps a key of
        // this one from naming another run's text.
        auto key = entry->id + '@' + shell.run + '.' + std::to_string(entry->revision);
        parts.profiles.push_back({std::move(key), entry->text});
    }
    return parts;
}

void prepare_profile_texts(Shell& shell) {
    auto store = shell.store.lock();
    (void)shell.profile_texts.lock()->texts_for(store->data.profiles);
}

void release_profile_texts(Shell& shell) { *shell.profile_texts.lock() = ProfileTextCache{}; }

std::string state_snapshot_text(Shell& shell) { return whole_state_text(state_snapshot_parts(shell)); }

void emit_notice(Shell& shell, std::string_view message) {
    const auto* app = shell.app.get();
    if (app == nullptr) return;
    (*app)->emit(kNoticeEvent, nlohmann::json{{"message", std::string(message)}});
}

void record_switch_baseline(Shell& shell) {
    auto store = shell.store.lock();
    *shell.switch_feedback.lock() = switch_states(store->data.settings);
}

void notify_state_changed(Shell& shell) {
    auto publishing = shell.publish_lock.lock();
    SwitchStates now;
    bool sound_enabled = false;
    {
        auto store = shell.store.lock();
        now = switch_states(store->data.settings);
        sound_enabled = store->data.settings.soundEnabled;
    }
    std::optional<SwitchStates> before;
    {
        auto recorded = shell.switch_feedback.lock();
        before = *recorded;
        *recorded = now;
    }
    if (before && sound_enabled) {
        const std::array<std::pair<bool, bool>, 4> switches = {{
            {before->crosshair, now.crosshair},
            {before->audioRadar, now.audioRadar},
            {before->statusPanel, now.statusPanel},
            {before->customPointer, now.customPointer},
        }};
        for (const auto& [was, is] : switches) {
            if (was == is) continue;
            log::logger("pexlor_desktop::sound")->debug("switch feedback: {}", kClipWords[is ? 0 : 1]);
            shell.sounds->spawn_switch_sound(is ? SwitchClip::on : SwitchClip::off);
        }
    }
    push_status_panel(shell);
    // The snapshot can be tens of megabytes: built only for a page that
    // listens, and by the handle when it sends, so a burst of changes (a
    // slider's drag) can share one.
    const auto* app = shell.app.get();
    if (!app || !(*app)->has_listeners()) return;
    const auto owner = shell.weak_from_this();
    if (owner.expired()) {
        (*app)->emit_state(kStateChangedEvent, std::make_shared<const StateParts>(state_snapshot_parts(shell)));
        return;
    }
    (*app)->publish_state(kStateChangedEvent, [owner]() -> std::shared_ptr<const StateParts> {
        const auto shell = owner.lock();
        if (!shell) return nullptr;
        return std::make_shared<const StateParts>(state_snapshot_parts(*shell));
    });
}

}  // namespace pexlor::desktop
