/*
 * Serves the page's equalizer commands: it checks the input, changes the audio settings under the
 * store's lock, then saves and publishes them. Handlers that change what is heard end in
 * `apply_tail`, which also applies the audio config; saving or deleting a custom profile leaves
 * the active curve alone and skips that step. Refusals are answered as an object with `error`, not
 * as rejections. The last two handlers open the Equalizer APO folder or its Configurator, after
 * refreshing what is known of the installation.
 */
#include "desktop/commands/equalizer_commands.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <optional>
#include <string_view>
#include <vector>

#include "core/common/white_space.hpp"
#include "core/store/audio_settings.hpp"
#include "core/store/text_bounds.hpp"
#include "desktop/audio/apo_config_text.hpp"
#include "desktop/audio/apo_detection.hpp"
#include "desktop/audio/windows_path.hpp"
#include "desktop/commands/dispatcher.hpp"
#include "desktop/shell/apo_control.hpp"
#include "desktop/shell/device_list.hpp"
#include "desktop/shell/persistence.hpp"
#include "desktop/shell/publication.hpp"

namespace pexlor::desktop {
namespace {

nlohmann::json success() { return {{"success", true}}; }
nlohmann::json error(std::string message) { return {{"error", std::move(message)}}; }

// Call this only after the store's guard is gone, as the handlers here do. The settings are saved
// before the config is applied, and the page is told before its request is answered.
void apply_tail(CommandCall& call) {
    persist_store(call.shell());
    apply_audio_config(call.shell());
    notify_state_changed(call.shell());
    call.resolve(success());
}

void publish_tail(CommandCall& call) {
    persist_store(call.shell());
    notify_state_changed(call.shell());
    call.resolve(success());
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Slash and backslash count as equal, and so do A-Z and a-z. Other bytes must match exactly, so a
// non-English letter in another case makes the paths differ.
bool same_path(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::ranges::equal(a, b, [](char x, char y) {
               const auto fold = [](char c) { return c == '/' ? '\\' : ascii_lower(c); };
               return fold(x) == fold(y);
           });
}

// `path` lies strictly below `folder`, compared as Windows compares names.
bool lies_inside(std::string_view path, std::string_view folder) {
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.remove_suffix(1);
    // Needs at least one character after the separator, so the folder itself is not inside itself.
    // A folder made only of separators has been stripped to nothing and holds no path.
    if (folder.empty() || path.size() <= folder.size() + 1) return false;
    // The character after the folder's name must be a separator, or a longer name would match: for
    // `C:\Apps`, `C:\Apps\x.exe` has a backslash at index 7, but `C:\Apps2\x.exe` has a 2 there
    // and is refused.
    const char separator = path[folder.size()];
    return (separator == '\\' || separator == '/') && same_path(path.substr(0, folder.size()), folder);
}

}  // namespace

// Only a program the user cannot have put there is started elevated: its
// real path is under a Program Files folder the system names.
bool in_protected_folder(const audio::ApoPorts& apo, const std::string& program) {
    // The resolved path is what gets compared, so a link inside a protected folder that leads
    // elsewhere does not count. A path that cannot be resolved is refused.
    const auto real = apo.files->final_path(program);
    if (!real) return false;
    for (const auto& folder : apo.shell->program_files_folders()) {
        if (lies_inside(*real, folder)) return true;
        // The folder is tried as the system names it and then resolved, because the program's
        // resolved path may be spelled differently when the folder is itself reached through a
        // link.
        if (const auto real_folder = apo.files->final_path(folder); real_folder && lies_inside(*real, *real_folder))
            return true;
    }
    return false;
}

// Adds a custom profile or overwrites the one of the same name. All checks of the input come
// before the lock, and a refusal leaves the store unchanged and unsaved. The active profile and
// curve are not touched.
nlohmann::json save_custom_eq_profile(Shell& shell, const std::string& name, std::int32_t preamp,
                                      std::span<const std::int32_t> gains) {
    // Names are stored and compared without outer white space, so " Night " overwrites "Night".
    // Case still matters.
    const std::string trimmed(core::trim_white_space(name));
    if (trimmed.empty()) return error("Give the custom profile a name.");
    if (auto refused = core::over_long_text("the custom profile's name", trimmed, core::TextKind::name))
        return error(core::as_sentence(std::move(*refused)));
    if (auto valid = audio::validate_custom_eq(preamp, gains); !valid) return error(valid.error());
    {
        auto store = shell.store.lock();
        auto& saved = store->data.settings.audio.customProfiles;
        const auto found = std::ranges::find(saved, trimmed, &core::AudioCustomProfile::name);
        // Overwriting comes before the limit test, so a full list still accepts changes to the
        // profiles it has.
        if (found != saved.end()) {
            found->preamp = preamp;
            found->gains.assign(gains.begin(), gains.end());
        } else if (saved.size() >= kMaxCustomProfiles) {
            // Appending past the limit would be cut off again at once: say so instead of a silent success.
            return error("You can save at most 100 custom profiles.");
        } else {
            saved.push_back({trimmed, preamp, {gains.begin(), gains.end()}, {}});
        }
        // Only reached with too many entries when one was overwritten in a list already over the
        // limit; the surplus is cut from the end.
        if (saved.size() > kMaxCustomProfiles) saved.resize(kMaxCustomProfiles);
    }
    persist_store(shell);
    notify_state_changed(shell);
    return success();
}

void handle_audio_list_devices(CommandCall& call) { call.resolve(audio_list_devices(call.shell())); }

void handle_audio_set_enabled(CommandCall& call) {
    Shell& shell = call.shell();
    const bool enabled = call.argument<bool>(0);
    // Only switching on needs a working installation. Switching off skips the test, so it is
    // possible after Equalizer APO was removed or its folder locked.
    if (enabled) {
        const auto status = refresh_apo_status(shell);
        if (!status.installed) return call.resolve(error("Equalizer APO is not installed."));
        if (!status.writable)
            return call.resolve(
                error("The Equalizer APO config folder is not writable. Fix its permissions and retry."));
    }
    // The guard is a temporary that ends with this statement, so `apply_tail` runs without it.
    shell.store.lock()->data.settings.audio.enabled = enabled;
    apply_tail(call);
}

void handle_audio_apply_profile(CommandCall& call) {
    const auto& id = call.argument<std::string>(0);
    if (std::ranges::find(core::audio_profile_words, id) == core::audio_profile_words.end())
        return call.resolve(error("Unknown audio profile."));
    // Carries a refusal out of the locked block, so the answer is sent after the guard is gone.
    std::optional<std::string> refused;
    {
        auto store = call.shell().store.lock();
        auto& audio = store->data.settings.audio;
        // The stored custom curve is checked again before it becomes active; if it fails, the
        // former profile stays selected.
        if (id == "custom") {
            if (auto valid = audio::validate_custom_eq(audio.customPreamp, audio.customGains); !valid)
                refused = std::move(valid.error());
        }
        if (!refused) audio.profile = id;
    }
    if (refused) return call.resolve(error(std::move(*refused)));
    apply_tail(call);
}

void handle_audio_apply_custom(CommandCall& call) {
    const auto preamp = call.argument<std::int32_t>(0);
    const auto& gains = call.argument<std::vector<std::int32_t>>(1);
    // Checked before the store is touched, so a bad curve changes neither the stored one nor the
    // selected profile.
    if (auto valid = audio::validate_custom_eq(preamp, gains); !valid) return call.resolve(error(valid.error()));
    {
        auto store = call.shell().store.lock();
        auto& audio = store->data.settings.audio;
        audio.customPreamp = preamp;
        audio.customGains = gains;
        audio.profile = "custom";
    }
    apply_tail(call);
}

void handle_audio_save_custom_profile(CommandCall& call) {
    call.resolve(save_custom_eq_profile(call.shell(), call.argument<std::string>(0), call.argument<std::int32_t>(1),
                                        call.argument<std::vector<std::int32_t>>(2)));
}

void handle_audio_delete_custom_profile(CommandCall& call) {
    const auto& name = call.argument<std::string>(0);
    // The name is matched exactly as sent, without trimming. A name that is not in the list
    // removes nothing and is still answered with success.
    std::erase_if(call.shell().store.lock()->data.settings.audio.customProfiles,
                  [&](const core::AudioCustomProfile& saved) { return saved.name == name; });
    publish_tail(call);
}

void handle_audio_set_effect(CommandCall& call) {
    const auto& effect = call.argument<std::string>(0);
    const bool enabled = call.argument<bool>(1);
    // Only boost and limiter use the number, clamped to their own ranges; without one the stored
    // level stays. The spatial and tinnitus effects ignore it.
    const auto& value = call.argument<std::optional<std::int32_t>>(2);
    bool known = true;
    {
        auto store = call.shell().store.lock();
        auto& audio = store->data.settings.audio;
        if (effect == "boost") {
            audio.boostEnabled = enabled;
            if (value) audio.boostDb = core::clamp_boost_db(*value);
        } else if (effect == "limiter") {
            audio.limiterEnabled = enabled;
            if (value) audio.limiterDb = core::clamp_limiter_db(*value);
        } else if (effect == "spatial") {
            audio.spatialEnabled = enabled;
        } else if (effect == "tinnitus") {
            audio.tinnitusEnabled = enabled;
        } else {
            known = false;
        }
    }
    if (!known) return call.resolve(error("Unknown audio effect."));
    apply_tail(call);
}

void handle_audio_disable_and_restore(CommandCall& call) {
    // Only this flag changes; the profile, custom curve and effects stay stored for the next time
    // the equalizer is switched on.
    call.shell().store.lock()->data.settings.audio.enabled = false;
    apply_tail(call);
}

void handle_audio_open_config_folder(CommandCall& call) {
    Shell& shell = call.shell();
    const auto status = refresh_apo_status(shell);
    // Opening a file runs it; a link may point anywhere. Only a real folder is opened.
    const auto real_folder = [&](const std::optional<std::string>& path) {
        return path && shell.apo.files->kind(*path, false) == audio::PathKind::folder;
    };
    // The config folder is preferred, the install folder is the fallback, and neither being a real
    // folder leads to the error below.
    const auto folder = real_folder(status.configPath)    ? status.configPath
                        : real_folder(status.installPath) ? status.installPath
                                                          : std::nullopt;
    if (!folder) return call.resolve(error("The Equalizer APO folder was not found."));
    auto opened = audio::shell_open(*shell.apo.shell, "open", *folder);
    call.resolve(opened ? success() : error(opened.error()));
}

void handle_audio_open_configurator(CommandCall& call) {
    Shell& shell = call.shell();
    auto apo = shell.apo;
    const auto status = refresh_apo_status(shell);
    if (!status.installPath) return call.resolve(error("Equalizer APO is not installed."));
    std::optional<std::string> program;
    // Tried in this order; the first that exists as a plain file is taken, so the Editor is
    // started only where the Configurator is absent.
    for (const auto name : {"Configurator.exe", "Editor.exe"}) {
        auto candidate = audio::join_path(*status.installPath, name);
        if (apo.files->kind(candidate, false) == audio::PathKind::file) {
            program = std::move(candidate);
            break;
        }
    }
    if (!program)
        return call.resolve(error(fmt::format("The Equalizer APO Configurator was not found in {}.", *status.installPath)));
    // Must stay ahead of the start below: `runas` is the Windows shell verb that runs a program
    // with administrator rights, and the install path comes from detection, not from a fixed
    // place.
    if (!in_protected_folder(apo, *program))
        return call.resolve(error(fmt::format(
            "The Equalizer APO Configurator in {} is not in a protected folder, so it was not started.",
            *status.installPath)));
    auto started = audio::shell_open(*apo.shell, "runas", *program);
    call.resolve(started ? success() : error(started.error()));
}

}  // namespace pexlor::desktop
