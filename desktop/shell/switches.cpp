/*
 * Reads, sets and flips the five switches. Four are bools in the stored settings: set_switch
 * writes and saves them, then re-sends what depends on them. The magnifier is an atomic flag on
 * the Shell, so it takes its own early path and reaches neither the settings nor the save.
 */
#include "desktop/shell/switches.hpp"

#include "desktop/shell/audio_engine.hpp"
#include "desktop/shell/magnifier_activation.hpp"
#include "desktop/shell/persistence.hpp"
#include "desktop/shell/pointer_sync.hpp"
#include "desktop/shell/publication.hpp"
#include "desktop/shell/shell_payloads.hpp"

namespace pexlor::desktop {
namespace {

// The setting a switch is kept in; none for the magnifier.
bool* setting_of(core::Settings& settings, Switch which) {
    switch (which) {
        case Switch::crosshair: return &settings.overlayVisible;
        case Switch::radar: return &settings.audio.overlayEnabled;
        case Switch::status: return &settings.status.enabled;
        case Switch::cursor: return &settings.cursor.enabled;
        case Switch::magnifier: break;
    }
    // Only the magnifier gets here, and both callers dereference the result, so it has to be
    // turned away before the call.
    return nullptr;
}

void store_and_save(Shell& shell, Switch which, bool on) {
    {
        auto store = shell.store.lock();
        auto& settings = store->data.settings;
        *setting_of(settings, which) = on;
        // Remade under the same lock as the change, so the look the capture thread draws with
        // matches the settings just written.
        if (which == Switch::radar) shell.radar_look.remake(settings.audio);
    }
    persist_store(shell);
}

}  // namespace

bool switch_is_on(Shell& shell, Switch which) {
    if (which == Switch::magnifier) return shell.magnifier_active.load();
    return *setting_of(shell.store.lock()->data.settings, which);
}

void set_switch(Shell& shell, Switch which, bool on) {
    if (which == Switch::magnifier) {
        // Turning off skips the window lookup and so cannot be refused; a refused turn-on leaves
        // before the flag is touched or a push is made.
        if (on && !settle_magnifier_target(shell)) return;
        shell.magnifier_active.store(on);
        push_magnifier(shell);
        push_status_panel(shell);
        push_tray_state(shell);
        return;
    }
    // Stored first, since the pushes below are given only the Shell and have to find the new value
    // there.
    store_and_save(shell, which, on);
    switch (which) {
        case Switch::crosshair:
            shell.overlay.send(overlay::command::SetAppearance{appearance_payload(shell)});
            shell.overlay.send(overlay::command::SetRing{ring_payload(shell)});
            push_bind_layout(shell);
            push_status_panel(shell);
            push_tray_state(shell);
            break;
        case Switch::radar:
            sync_audio_capture(shell);
            notify_state_changed(shell);
            break;
        case Switch::status: push_status_panel(shell); break;
        case Switch::cursor: apply_cursor(shell, false); break;
        case Switch::magnifier: break;
    }
}

bool toggle_switch(Shell& shell, Switch which) {
    const bool on = !switch_is_on(shell, which);
    set_switch(shell, which, on);
    // A magnifier with no window to show stays off.
    return which == Switch::magnifier ? switch_is_on(shell, which) : on;
}

}  // namespace pexlor::desktop
