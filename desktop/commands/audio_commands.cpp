/*
 * Answers the page's audio commands and carries their effects to the store, Equalizer APO, the
 * capture and the overlay. The status commands change or refresh something first and collect the
 * status last, so the answer reflects the change. An update is merged into the stored settings
 * under the store lock, then takes one of two ways: a light one for the radar's look, or a full
 * one that saves, syncs and publishes. The store lock is released before either begins.
 */
#include "desktop/commands/audio_commands.hpp"

#include <expected>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "core/json/reader.hpp"
#include "core/store/audio_settings.hpp"
#include "core/store/audio_settings_codec.hpp"
#include "core/store/audio_settings_value.hpp"
#include "core/store/text_bounds.hpp"
#include "desktop/audio/audio_frame_text.hpp"
#include "desktop/commands/answers.hpp"
#include "desktop/commands/dispatcher.hpp"
#include "desktop/shell/apo_control.hpp"
#include "desktop/shell/audio_engine.hpp"
#include "desktop/shell/persistence.hpp"
#include "desktop/shell/publication.hpp"
#include "desktop/shell/shell.hpp"
#include "desktop/shell/shell_payloads.hpp"
#include "desktop/shell/switches.hpp"

namespace pexlor::desktop {

namespace {

bool audio_key_has(std::string_view key, core::settings_codec::FieldUse use) {
    return core::settings_codec::key_has_use(core::settings_codec::audio_codecs, key, use);
}

constexpr std::string_view kInvalidAudioSettings = "Invalid audio settings";

bool usable(const ApoStatus& status) { return status.installed && status.writable; }

// Whether Equalizer APO can take the enhancement, looked up before the
// store lock: a fresh detection when the update turns it on.
bool apo_usable_for(Shell& shell, const nlohmann::json& partial) {
    // Only a true boolean asks for a new detection. A missing key, false or a value of another
    // type uses the cached status, and the type is checked before `get`, which throws on a
    // mismatch.
    const auto enabled = partial.find("enabled");
    if (enabled != partial.end() && enabled->is_boolean() && enabled->get<bool>()) return usable(refresh_apo_status(shell));
    auto cached = shell.apo_status.lock();
    return usable(*cached);
}

// `forced_off` tells the caller that the stored settings differ from the ones asked for, because
// the enhancement was switched off on the way in.
struct MergedAudio {
    core::AudioSettings stored;
    bool forced_off = false;
};

// One level deep: a key replaces its whole value. The message to answer when
// the result does not read back or holds an over-long text; nothing is stored then.
std::expected<MergedAudio, std::string> merge_and_store(Shell& shell, const nlohmann::json& partial, bool apo_usable) {
    // Held until the return, so that reading the old settings, merging and writing back are one
    // step and no other change to the store is lost in between. `audio` refers into the locked
    // store.
    auto store = shell.store.lock();
    auto& audio = store->data.settings.audio;
    auto merged = core::serialize_audio_settings(audio);
    for (const auto& [key, value] : partial.items()) merged[key] = value;
    auto read = core::audio_settings_from_value(merged);
    if (!read) return std::unexpected(std::string(kInvalidAudioSettings) + ".");
    MergedAudio result{core::normalize_audio_settings(std::move(*read))};
    // Has to run before `audio` is overwritten, since the new texts are checked beside the old
    // settings.
    if (auto refused = core::over_long_audio_text(result.stored, audio))
        return std::unexpected(fmt::format("{}: {}.", kInvalidAudioSettings, *refused));
    // Looks at the merged result, not at the update. If the enhancement was already on and
    // Equalizer APO is unusable, a change to an unrelated key switches it off too.
    if (result.stored.enabled && !apo_usable) {
        result.stored.enabled = false;
        result.forced_off = true;
    }
    audio = result.stored;
    // Remade while the store is still locked, so the look and the settings it comes from change
    // together.
    shell.radar_look.remake(audio);
    return result;
}

}  // namespace

void handle_audio_status(CommandCall& call) { call.resolve(collect_audio_status(call.shell())); }

void handle_audio_refresh_status(CommandCall& call) {
    Shell& shell = call.shell();
    refresh_apo_status(shell);
    apply_audio_config(shell);
    notify_state_changed(shell);
    call.resolve(collect_audio_status(shell));
}

void handle_audio_set_overlay(CommandCall& call) {
    Shell& shell = call.shell();
    set_switch(shell, Switch::radar, call.argument<bool>(0));
    call.resolve(collect_audio_status(shell));
}

void handle_audio_set_view_active(CommandCall& call) {
    Shell& shell = call.shell();
    const bool active = call.argument<bool>(0);
    // Equalizer APO is looked up again only when the page opens; leaving it skips this and goes on
    // to the capture.
    if (active) {
        refresh_apo_status(shell);
        apply_audio_config(shell);
    }
    // Stored before the capture is synced and the state published, so that both run with the new
    // value in place.
    shell.audio_view_active.store(active);
    sync_audio_capture(shell);
    notify_state_changed(shell);
    call.resolve(collect_audio_status(shell));
}

void handle_audio_latest_frame(CommandCall& call) {
    // The same text the audio:frame event carries: single-precision digits, null when not finite.
    auto frame = core::json::parse_value(audio::audio_frame_text(audio_engine_latest_frame(call.shell().audio)));
    // A text that does not parse answers null instead of failing the command.
    call.resolve(frame ? std::move(*frame) : nlohmann::json(nullptr));
}

void handle_audio_update(CommandCall& call) {
    Shell& shell = call.shell();
    const auto& partial = call.argument<nlohmann::json>(0);
    // The argument may be any JSON value, so an array, a text or a null can arrive here and must
    // be stopped before its keys are walked.
    if (!partial.is_object()) {
        call.resolve(error_answer("Audio update must be an object."));
        return;
    }
    // The radar's look alone is saved later and sent straight to the overlay.
    bool quick = !partial.empty();
    bool touches_apo = false;
    // One key outside the radar's look is enough to end the quick way, and one key of the
    // Equalizer APO config is enough to have it applied. An empty object is not quick and takes
    // the full way.
    for (const auto& [key, value] : partial.items()) {
        quick = quick && audio_key_has(key, core::settings_codec::radar_look);
        touches_apo = touches_apo || audio_key_has(key, core::settings_codec::apo_config);
    }

    const bool apo_usable = apo_usable_for(shell, partial);
    auto merged = merge_and_store(shell, partial, apo_usable);
    if (!merged) {
        call.resolve(error_answer(merged.error()));
        return;
    }
    if (merged->forced_off) {
        set_apo_error(shell, std::string(kApoUnusableMessage));
        // The page and Equalizer APO still hold the enhancement on: both must hear it is off.
        quick = false;
        touches_apo = true;
    }

    if (quick) {
        schedule_save(shell);
        auto radar = radar_payload(shell, audio_engine_latest_frame(shell.audio));
        // With no radar to show, the overlay is sent its default state rather than nothing, so an
        // earlier one does not stay in force.
        shell.overlay.send(overlay::command::SetAudio{radar ? std::move(*radar) : overlay::default_audio_overlay()});
    } else {
        persist_store(shell);
        if (touches_apo) apply_audio_config(shell);
        sync_audio_capture(shell);
        notify_state_changed(shell);
    }
    // Answers with what was stored, which can differ from what was sent: the values are normalized
    // and the enhancement may be off.
    call.resolve(core::serialize_audio_settings(merged->stored));
}

}  // namespace pexlor::desktop
