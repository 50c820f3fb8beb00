/*
 * Prepares the radar payload with an empty frame whenever the settings change, then copies it and
 * fills in the frame on each request.
 */
#include "desktop/shell/radar_look.hpp"

#include <utility>

#include "desktop/shell/shell_payloads.hpp"

namespace pexlor::desktop {

RadarLook::Made RadarLook::made_from(const core::AudioSettings& audio) {
    // Off is an empty optional behind a non-null pointer, which around relies on when it
    // dereferences.
    if (!audio.overlayEnabled) return std::make_shared<const std::optional<overlay::AudioOverlay>>();
    return std::make_shared<const std::optional<overlay::AudioOverlay>>(radar_from(overlay::AudioFrame{}, audio));
}

RadarLook::RadarLook(const core::AudioSettings& audio) : made_(lock_rank::radar_look, made_from(audio)) {}

void RadarLook::remake(const core::AudioSettings& audio) {
    Made made = made_from(audio);
    // Built before locking, so the lock covers only a pointer swap; the old look is released after
    // it.
    std::swap(*made_.lock(), made);
}

std::optional<overlay::AudioOverlay> RadarLook::around(overlay::AudioFrame frame) {
    const Made made = *made_.lock();
    if (!made->has_value()) return std::nullopt;
    overlay::AudioOverlay radar = **made;
    radar.frame = std::move(frame);
    return radar;
}

}  // namespace pexlor::desktop
