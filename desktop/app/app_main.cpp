/*
 * Brings the program up step by step and then hands control to the application's loop. The store
 * is loaded and migrated first, its settings steer the autostart, overlay and tray steps, and the
 * store itself then moves into the shell. One wake channel joins the parts: the overlay, tray and
 * shell get the sending side, and the application's setup gets the receiving side. Failures differ
 * in weight: without a usable store the exit code is kExitBuildFailed, without an overlay the
 * program ends with 0, and a missing tray or a failed cursor restore is only logged.
 */
#include "desktop/app/app_main.hpp"

#include "core/builtin/builtin_library.hpp"
#include "core/store/data_paths.hpp"
#include "core/store/store_file.hpp"
#include "desktop/audio/apo_detection.hpp"
#include "desktop/shell/apo_control.hpp"
#include "desktop/shell/bridge_wake.hpp"
#include "desktop/shell/magnifier_activation.hpp"
#include "desktop/shell/persistence.hpp"
#include "desktop/shell/shell_builder.hpp"
#include "desktop/shell/pointer_sync.hpp"
#include "desktop/shell/publication.hpp"
#include "desktop/shell/shell.hpp"
#include "desktop/shell/shell_log.hpp"
#include "desktop/shell/shell_payloads.hpp"
#include "system/log/logging.hpp"

namespace pexlor::desktop {
namespace {

auto startup_log() { return log::logger("pexlor_desktop"); }

// A failed write at start is the first sign of a folder we cannot write: say it.
std::optional<core::Store> load_and_migrate_store(const core::StorePorts& ports) {
    const auto path = core::store_file_path(ports);
    auto load = core::load_store(path, ports);
    if (auto warning = core::store_load_warning(load)) startup_log()->warn("{}", *warning);
    const auto migrated = core::ensure_default_profiles(load.store.data, ports);
    // Without the built-in profiles there is no store to run with; app_main turns this empty
    // result into its exit code. Nothing has been saved at this point.
    if (!migrated) {
        startup_log()->error("could not add the built-in crosshairs: {}", migrated.error());
        return std::nullopt;
    }
    // A store read as it is and left unchanged by the migration is not
    // written again: rewriting a large library costs seconds at every start.
    const bool unchanged = load.status == core::StoreLoadStatus::loaded && !*migrated;
    if (!unchanged) {
        // A failed save does not stop the start: the store in memory is still returned and used.
        if (auto saved = core::save_store(load.store); !saved) shell_log()->warn("could not save the store: {}", saved.error());
    }
    startup_log()->info("store: {}", path);
    // The explicit move matters because a member of a local is not moved implicitly on return;
    // without it the whole library would be copied.
    return std::move(load.store);
}

// Removes an include block an earlier run left; pendingRestore follows the outcome.
void remove_stale_audio_config(Shell& shell) {
    const auto removed = remove_audio_config(shell);
    bool changed = false;
    {
        // The inner scope ends the lock before persist_store is called with the same shell.
        auto store = shell.store.lock();
        auto& pending = store->data.settings.audio.pendingRestore;
        if (!removed) {
            shell_log()->warn("could not remove the stale audio config: {}", removed.error());
            // The change is worked out before the flag is overwritten. A failure with the flag
            // already set, or a success with it already clear, changes nothing and so causes no
            // write.
            changed = !pending;
            pending = true;
        } else {
            changed = pending;
            pending = false;
        }
    }
    if (changed) persist_store(shell);
}

// The order matters for audio: the stale block is removed before the current config is applied, so
// the clean-up cannot undo the new one. The status is refreshed on both sides of the removal,
// because the removal may alter what the first refresh saw.
void run_shell_startup_work(Shell& shell) {
    resolve_magnifier_source(shell);
    (void)refresh_apo_status(shell);
    remove_stale_audio_config(shell);
    (void)refresh_apo_status(shell);
    apply_audio_config(shell);
    record_switch_baseline(shell);
    resync_overlay(shell);
    sync_cursor(shell);
}

}  // namespace

int app_main(StartupEnvironment& environment) {
    auto& startup = environment.startup;

    startup.set_dpi_awareness();

    // The guard inside this local is held until app_main returns, so the claim to be the only
    // instance spans the application's whole run.
    auto instance = startup.acquire_single_instance();
    if (instance.kind == InstanceStatus::Kind::already_running) {
        // Said either way: a start that ends at once with no word looks like a failed one.
        if (startup.hand_off_to_running_instance()) {
            startup_log()->info("Pexlor is already running: handed over to it, which opens its settings window");
        } else {
            startup_log()->warn("an instance is running but its window could not be found");
        }
        return 0;
    }
    startup_log()->debug("start: the only instance");

    startup.install_crash_hook();

    if (auto restored = startup.restore_system_cursor(); !restored) {
        startup_log()->warn("could not restore the previous cursor: {}", restored.error());
    }
    startup_log()->debug("start: the system cursor restored");

    auto store = load_and_migrate_store(environment.store_ports);
    if (!store) return kExitBuildFailed;
    // A copy, because the store is moved into the shell further down while these values are still
    // needed afterwards, for example startMinimized. Later changes to the shell's settings do not
    // show here.
    const auto settings = store->data.settings;

    startup.apply_autostart(settings.launchOnStartup);
    startup_log()->debug("start: autostart applied");

    // The receiver cannot be shared out like the sender: it is moved once, into the setup inputs
    // at the end. Wakes sent before then are for the setup to pick up.
    auto [wake_tx, wake_rx] = system::make_channel<Wake>();
    const auto notify = bridge_notify_callback(wake_tx);

    auto overlay_handle = startup.spawn_overlay(notify);
    if (!overlay_handle) {
        startup_log()->error("could not start the overlay engine: {}", overlay_handle.error());
        // Gives up the single-instance claim before leaving.
        instance.guard.reset();
        return 0;
    }
    startup_log()->debug("start: the overlay thread running");

    std::shared_ptr<TrayService> tray;
    // On failure the pointer stays null, and both the shell builder and the setup inputs receive
    // it that way.
    if (auto spawned = startup.spawn_tray(notify, {settings.overlayVisible, false, settings.audio.overlayEnabled})) {
        tray = std::move(*spawned);
    } else {
        // The program then quits when its window closes; without this line nobody would know why.
        startup_log()->error("could not start the tray: {}", spawned.error());
    }
    startup_log()->debug("start: the tray thread running");

    auto apo = startup.apo_ports();
    // Detection has to come before the builder call, which moves the ports away.
    auto apo_status = audio::detect_apo(apo);
    startup_log()->debug("start: the audio effect detected");
    auto shell = ShellBuilder(std::move(*store))
                     .overlay(std::move(*overlay_handle))
                     .bridge_wake(wake_tx)
                     .tray(tray)
                     .apo(std::move(apo), std::move(apo_status))
                     .pointer(startup.pointer_service())
                     .sounds(startup.switch_sounds())
                     .windows(startup.window_facts())
                     .build();

    startup_log()->debug("start: the shell built");
    // Runs to its end on this thread before the application is started, so the page is first
    // served with this work already done.
    run_shell_startup_work(*shell);
    startup_log()->debug("start: the shell's start-up work done");

    return environment.run_application(AppRegistration{
        .shell = shell,
        .services = environment.services,
        .setup = {.wake_rx = std::move(wake_rx), .start_minimized = settings.startMinimized, .tray = tray},
    });
}

}  // namespace pexlor::desktop
