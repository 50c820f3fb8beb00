/*
 * Runs the bridge thread: each pass sleeps until a wake or the next timed work, serves the save
 * and the update check, then empties the overlay's event queue and after it the tray's. BridgePass
 * applies each message to the Shell at once but only raises flags for the rest, so a burst of
 * messages ends in one publication. Quit is also just a flag during the drain and is carried out
 * last, after which the thread's loop ends.
 */
#include "desktop/shell/bridge.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "core/store/library.hpp"
#include "core/store/setting_bounds.hpp"
#include "core/store/settings.hpp"
#include "desktop/shell/binds.hpp"
#include "desktop/shell/exit_cleanup.hpp"
#include "desktop/shell/magnifier_payload.hpp"
#include "desktop/shell/persistence.hpp"
#include "desktop/shell/pointer_sync.hpp"
#include "desktop/shell/publication.hpp"
#include "desktop/shell/shell_log.hpp"
#include "desktop/shell/shell_payloads.hpp"
#include "desktop/shell/status_metrics_json.hpp"
#include "desktop/shell/switches.hpp"

namespace pexlor::desktop {

namespace {

// What the messages of one pass add up to. A flag is only ever raised, and each pass starts with a
// fresh set.
struct PassFlags {
    bool changed = false;
    bool metrics_updated = false;
    bool quit_requested = false;
};

class BridgePass {
public:
    BridgePass(BridgeContext& context, ShellServices& services)
        : shell_(*context.shell), services_(services) {}

    void handle(const overlay::OverlayEvent& event) {
        // Overload resolution picks the handler, so an event type that no on_event accepts stops
        // the build instead of being dropped at run time.
        std::visit([this](const auto& e) { on_event(e); }, event);
        // Metrics alone leave this flag down, so a pass that brought nothing else takes the
        // smaller publication in publish.
        if (!std::holds_alternative<overlay::event::Metrics>(event)) flags.changed = true;
    }

    void handle(TrayAction action) {
        // Set for every choice, even one that alters no setting, such as OpenSettings.
        flags.changed = true;
        switch (action) {
            case TrayAction::OpenSettings:
                if (const auto* app = shell_.app.get()) (*app)->open_settings_window();
                break;
            case TrayAction::ToggleOverlay: toggle_switch(shell_, Switch::crosshair); break;
            case TrayAction::ToggleMagnifier: toggle_switch(shell_, Switch::magnifier); break;
            case TrayAction::ToggleAudioRadar: toggle_switch(shell_, Switch::radar); break;
            case TrayAction::RestoreCursor: restore_pointer(); break;
            // Only noted here: the remaining actions are still handled and the publication still
            // goes out before the exit starts.
            case TrayAction::Quit: flags.quit_requested = true; break;
        }
    }

    PassFlags flags;

private:
    void on_event(const overlay::event::ToggleOverlay&) { toggle_switch(shell_, Switch::crosshair); }
    void on_event(const overlay::event::NextCrosshair&) { next_crosshair(); }
    void on_event(const overlay::event::ToggleMagnifier&) { toggle_switch(shell_, Switch::magnifier); }
    void on_event(const overlay::event::ZoomIn&) { change_zoom(+0.5); }
    void on_event(const overlay::event::ZoomOut&) { change_zoom(-0.5); }
    void on_event(const overlay::event::ZoomReset&) {
        // The lock is a temporary that ends with this statement; persist_store and push_magnifier
        // each lock the store themselves.
        shell_.store.lock()->data.settings.magnifierZoom = core::default_magnifier_zoom;
        persist_store(shell_);
        push_magnifier(shell_);
    }
    void on_event(const overlay::event::ToggleAudioRadar&) { toggle_switch(shell_, Switch::radar); }
    void on_event(const overlay::event::ToggleStatus&) { toggle_switch(shell_, Switch::status); }
    void on_event(const overlay::event::ToggleCursor&) { toggle_switch(shell_, Switch::cursor); }
    void on_event(const overlay::event::BindTriggered& e) { play_bind_sound(shell_, e.id, services_.bind_sounds()); }
    void on_event(const overlay::event::Metrics& e) {
        // A broken lock drops the metrics; the publication still goes out.
        if (auto metrics = shell_.status_metrics.lock_unless_broken()) **metrics = e.metrics;
        flags.metrics_updated = true;
    }
    void on_event(const overlay::event::Notice& e) {
        shell_log()->warn("overlay: {}", e.text);
        emit_notice(shell_, e.text);
        // Whatever the overlay reports, the lens goes off.
        set_switch(shell_, Switch::magnifier, false);
    }

    void next_crosshair() {
        std::string id;
        {
            auto store = shell_.store.lock();
            const auto& profiles = store->data.profiles;
            if (profiles.empty()) return;
            const auto& active = store->data.settings.activeProfileId;
            // Index of the profile after the active one. It stays 0 when no profile is active or
            // the active id is not in the list, so the first profile is chosen.
            std::size_t start = 0;
            if (active) {
                const auto found = std::find_if(profiles.begin(), profiles.end(),
                                                [&](const core::Profile& p) { return p.id == *active; });
                if (found != profiles.end()) start = static_cast<std::size_t>(found - profiles.begin()) + 1;
            }
            // The remainder wraps the end round: with three profiles and the last one active,
            // start is 3 and 3 % 3 gives 0. The id is copied because the lock on the profiles ends
            // with this block.
            id = profiles[start % profiles.size()].id;
        }
        core::set_active_profile(*shell_.store.lock(), id);
        persist_store(shell_);
        resync_overlay(shell_);
    }

    void change_zoom(double step) {
        {
            // The block ends the lock before persist_store and push_magnifier take it again.
            auto store = shell_.store.lock();
            auto& zoom = store->data.settings.magnifierZoom;
            zoom = stepped_zoom(zoom, step);
        }
        // Saved and pushed even when the bound kept the value.
        persist_store(shell_);
        push_magnifier(shell_);
    }

    void restore_pointer() {
        const auto restored = restore_cursor(shell_);
        // Tests whether the call succeeded, not the bool it carries: a successful result holding
        // false returns here too.
        if (restored) return;
        shell_log()->warn("could not restore the default cursor: {}", restored.error());
        emit_notice(shell_, fmt::format("Could not restore the default cursor: {}", restored.error()));
    }

    Shell& shell_;
    ShellServices& services_;
};

void publish(Shell& shell, const PassFlags& flags) {
    if (flags.changed) {
        // The snapshot carries the new metrics too.
        notify_state_changed(shell);
        return;
    }
    // Neither flag raised: the pass woke for timed work or for nothing, and no window hears of it.
    if (!flags.metrics_updated) return;
    const auto* app = shell.app.get();
    if (app == nullptr) return;
    overlay::StatusMetrics metrics;
    // Copied out so that the lock is gone before the event is emitted. With a broken lock the
    // default metrics are sent.
    if (auto stored = shell.status_metrics.lock_unless_broken()) metrics = **stored;
    (*app)->emit(kStatusMetricsEvent, serialize_status_metrics(metrics));
}

void quit(BridgeContext& context) {
    // The clean-up and the last save finish before the application is asked to exit.
    leave_for_quit(*context.shell);
    // `quitting` is set, so the application lets this exit through.
    if (context.app_handle) context.app_handle->request_exit(0);
}

}  // namespace

double stepped_zoom(double zoom, double step) {
    // Rounding to whole tenths keeps repeated steps from piling up binary fractions: 2.04 plus 0.5
    // gives 25.4 tenths, rounded to 25, so 2.5 before the bounds apply.
    const double tenths = std::round((zoom + step) * 10.0);
    return core::clamp_to_bounds(tenths / 10.0, core::setting_bounds_of("magnifierZoom"));
}

BridgePassEnd run_bridge_pass(BridgeContext& context) {
    // Kept in the context, so the default waiter is made at most once.
    if (!context.waiter) context.waiter = steady_wake_waiter();
    Shell& shell = *context.shell;
    ShellServices& services = *context.services;

    // Overlay events, tray actions and a newly scheduled save all wake the
    // bridge, so the wait needs no limit of its own.
    Instant deadline = context.next_update_check;
    // The flag decides, not the deadline: persist_store leaves the old deadline in place, and
    // without this test a past one would end every wait at once.
    if (shell.save_pending.load()) {
        if (const auto save = *shell.save_deadline.lock()) deadline = std::min(deadline, save->due);
    }
    // The wakes are drained before the queues are read. A wake sent later stays in the channel and
    // starts the next pass, so its message is not left waiting.
    wait_and_drain(context.wake_rx, *context.waiter, deadline);
    // Read after the wait, so that work which fell due during the sleep is served in this pass.
    const Instant now = shell.clock->now();

    (void)persist_if_due(shell, now);

    if (now >= context.next_update_check) {
        // Six hours after this pass, not after the deadline that was missed.
        context.next_update_check = now + kUpdateCheckInterval;
        // Without an application handle the check is skipped, yet the next one has already moved
        // on. The task holds its own shared pointers and so does not depend on the context's
        // lifetime.
        if (context.app_handle)
            context.app_handle->spawn_task([services = context.services, app = context.app_handle] {
                services->updates().request_check(app);
            });
    }

    BridgePass pass(context, services);
    while (auto event = shell.overlay.try_event()) pass.handle(*event);
    if (shell.tray)
        while (auto action = shell.tray->try_action()) pass.handle(*action);

    publish(shell, pass.flags);

    if (!pass.flags.quit_requested) return BridgePassEnd::go_on;
    quit(context);
    return BridgePassEnd::quit;
}

// The context is taken by value, so its shared pointers keep the Shell and the services alive for
// as long as the loop runs.
void bridge_thread_main(BridgeContext context) {
    while (run_bridge_pass(context) == BridgePassEnd::go_on) {
    }
}

}  // namespace pexlor::desktop
