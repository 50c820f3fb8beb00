/*
 * Brings Equalizer APO's files in line with the audio settings and records the outcome in the
 * cached status and the pendingRestore flag. apply_audio_config copies the settings and the
 * status, lets apply_locked do the file work, then refreshes the status and settles the flag.
 * Applying and removing both hold audio_apply_lock, so their file changes cannot interleave.
 */
#include "desktop/shell/apo_control.hpp"

#include <fmt/format.h>

#include "desktop/audio/apo_config_text.hpp"
#include "desktop/audio/apo_detection.hpp"
#include "desktop/audio/apo_files.hpp"
#include "desktop/shell/persistence.hpp"
#include "desktop/shell/shell_log.hpp"

namespace pexlor::desktop {
namespace {

ApoStatus cached_status(Shell& shell) {
    if (auto status = shell.apo_status.lock_unless_broken()) return **status;
    return {};
}

// The flag is compared and set under the store lock, but the save runs after that lock is
// released. With a broken lock nothing counts as changed and nothing is saved.
void set_pending_restore(Shell& shell, bool pending) {
    bool changed = false;
    if (auto store = shell.store.lock_unless_broken()) {
        auto& flag = (*store)->data.settings.audio.pendingRestore;
        changed = flag != pending;
        flag = pending;
    }
    if (changed) persist_store(shell);
}

// The outcome of one apply, or none when it ended without a refresh.
std::optional<audio::FileOutcome> apply_locked(Shell& shell, const core::AudioSettings& settings,
                                               const ApoStatus& status) {
    auto& files = *shell.apo.files;
    const auto paths = audio::apo_paths(status);
    // Checked before installed and writable, so switching enhancement off tries to remove the
    // include whenever the folder is known.
    if (!settings.enabled) {
        if (!paths) return std::nullopt;
        return audio::remove_include(files, *paths);
    }
    if (!status.installed) {
        if (paths) {
            if (auto removed = audio::remove_include(files, *paths); !removed) {
                shell_log()->warn("could not remove the stale audio config: {}", removed.error());
                mark_pending_restore(shell);
            }
        }
        // Returning none makes the caller skip its refresh, which would replace the whole cached
        // status and this message with it.
        set_apo_error(shell, "Equalizer APO is not installed.");
        return std::nullopt;
    }
    if (!status.writable) {
        set_apo_error(shell, "The Equalizer APO config folder is not writable. Fix its permissions and retry.");
        return std::nullopt;
    }
    if (!paths) {
        set_apo_error(shell, "The Equalizer APO config folder was not found.");
        return std::nullopt;
    }
    // The status is a cached copy, so the folder may have gone since it was taken; this looks at
    // the disk.
    if (files.kind(paths->config_dir, true) != audio::PathKind::folder)
        return std::unexpected(fmt::format("The Equalizer APO config folder was not found at {}.", paths->config_dir));
    auto text = audio::generate_apo_config(settings);
    if (!text) return std::unexpected(std::move(text.error()));
    // Our own config is written before the include that refers to it, so a failed write never adds
    // an include.
    if (auto written = audio::write_own_config(files, *paths, *text); !written) return written;
    return audio::ensure_include(files, *paths);
}

}  // namespace

void apply_audio_config(Shell& shell) {
    const auto apply = shell.audio_apply_lock.lock();
    const auto settings = shell.store.lock()->data.settings.audio;
    const auto status = cached_status(shell);
    const auto outcome = apply_locked(shell, settings, status);
    // The outer optional says whether there is an outcome to handle; the expected inside it says
    // whether the file work succeeded.
    if (!outcome) return;
    if (*outcome) {
        refresh_apo_status(shell);
        clear_pending_restore(shell);
        return;
    }
    const auto& message = outcome->error();
    shell_log()->warn("audio enhancement config: {}", message);
    refresh_apo_status(shell);
    // The refresh has its own error; the apply's must survive it.
    set_apo_error(shell, message);
    // With enhancement off, a failure means the include may still be in place, and the saved flag
    // remembers that.
    if (!settings.enabled) mark_pending_restore(shell);
}

std::expected<void, std::string> remove_audio_config(Shell& shell) {
    const auto apply = shell.audio_apply_lock.lock();
    const auto paths = audio::apo_paths(cached_status(shell));
    // No known folder means nothing to take out, which counts as success.
    if (!paths) return {};
    return audio::remove_include(*shell.apo.files, *paths);
}

ApoStatus refresh_apo_status(Shell& shell) {
    auto status = audio::detect_apo(shell.apo);
    if (auto cached = shell.apo_status.lock_unless_broken()) **cached = status;
    return status;
}

// Lasts until the next refresh_apo_status, which overwrites the whole cached status.
void set_apo_error(Shell& shell, std::string message) {
    if (auto cached = shell.apo_status.lock_unless_broken()) (*cached)->error = std::move(message);
}

void mark_pending_restore(Shell& shell) { set_pending_restore(shell, true); }
void clear_pending_restore(Shell& shell) { set_pending_restore(shell, false); }

}  // namespace pexlor::desktop
