#include "desktop/shell/switches.hpp"

#include "desktop/shell/persistence.hpp"
#include "desktop/shell/shell_payloads.hpp"

namespace pexlor::desktop {

void set_overlay_visible(Shell& shell, bool visible) {
    shell.store.lock()->data.settings.overlayVisible = visible;
    persist_store(shell);
    shell.overlay.send(overlay::command::SetAppearance{appearance_payload(shell)});
    shell.overlay.send(overlay::command::SetRing{ring_payload(shell)});
    push_bind_layout(shell);
    push_status_panel(shell);
    push_tray_state(shell);
}

bool toggle_overlay(Shell& shell) {
    const bool visible = !shell.store.lock()->data.settings.overlayVisible;
    set_overlay_visible(shell, visible);
    return visible;
}

}  // namespace pexlor::desktop
