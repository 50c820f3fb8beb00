/*
 * Builds one SetMagnifier command from the settings, the active switch and the chosen target. The
 * settings are read under a single store lock, so the command cannot mix values from before and
 * after a change, and it is sent once the locks are gone.
 */
#include "desktop/shell/magnifier_payload.hpp"

#include "core/raster/color.hpp"
#include "core/store/settings.hpp"

namespace pexlor::desktop {

bool is_automatic_source(std::string_view source_id) { return source_id.empty() || source_id == kAutoFocusedSource; }

void push_magnifier(Shell& shell) {
    overlay::MagnifierSettings payload;
    bool active = false;
    bool automatic = true;
    {
        auto store = shell.store.lock();
        const auto& s = store->data.settings;
        payload.zoom = s.magnifierZoom;
        payload.size = s.magnifierSize;
        payload.posX = s.magnifierPosX;
        payload.posY = s.magnifierPosY;
        payload.ringColour = core::parse_hex_color(s.magnifierRingColor).value_or(0xFFFFFFFFu);
        payload.followCursor = s.magnifierFollowCursor;
        payload.square = core::is_square_magnifier(s.magnifierShape);
        payload.showRing = s.magnifierShowRing;
        active = shell.magnifier_active.load();
        // Taken while the store lock is held. Code that needs both must keep this order, or two
        // threads could wait for each other.
        auto target = shell.magnifier_target.lock();
        automatic = is_automatic_source(s.magnifierSourceId);
        payload.target = *target;
    }
    payload.autoFocused = automatic;
    payload.enabled = active && (payload.target || automatic);
    // Keeps the Shell's switch in line with what the overlay is told.
    if (active && !payload.enabled) shell.magnifier_active.store(false);
    shell.overlay.send(overlay::command::SetMagnifier{std::move(payload)});
}

}  // namespace pexlor::desktop
