/*
 * Replaces the ring settings, then brings the radius and the key watch into line with them.
 */
#include "overlay/ring/apply_ring.hpp"

#include <algorithm>

namespace pexlor::overlay {

void apply_ring(OverlayState& state, RingSettings ring, const CommandContext& context) {
    const bool was_enabled = state.ring.enabled;
    state.ring = ring;
    // Only switching on restarts at the base; otherwise a radius of 50 under bounds 20 and 40
    // becomes 40.
    if (!was_enabled) state.ring_radius = ring.baseRadius;
    const double upper = std::max(ring.maxRadius, ring.baseRadius);
    // Not std::clamp: a NaN bound must not make the call undefined.
    state.ring_radius = std::min(std::max(state.ring_radius, ring.baseRadius), upper);
    // A failed install leaves the flag false, so the next call tries again.
    if (ring.enabled && !state.key_watch_installed) {
        state.key_watch_installed = context.key_watch != nullptr && context.key_watch->install();
    } else if (!ring.enabled && state.key_watch_installed) {
        if (context.key_watch != nullptr) context.key_watch->remove();
        state.key_watch_installed = false;
        state.ring_keys_held = false;
    }
}

}  // namespace pexlor::overlay
