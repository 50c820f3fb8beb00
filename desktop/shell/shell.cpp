/*
 * Moves the start-up parts into one Shell and reads the four switches out of the settings.
 */
#include "desktop/shell/shell.hpp"

#include <utility>

namespace pexlor::desktop {

// The store must be initialised before radar_look, which locks it here to read the audio settings;
// members follow their declaration order in the class.
Shell::Shell(ShellParts parts)
    : overlay(std::move(parts.overlay)),
      tray(std::move(parts.tray)),
      audio(std::move(parts.capture)),
      store(lock_rank::store, std::move(parts.store)),
      radar_look(store.lock()->data.settings.audio),
      apo_status(lock_rank::apo_status, std::move(parts.apo_status)),
      pointer(std::move(parts.pointer)),
      sounds(std::move(parts.sounds)),
      clock(std::move(parts.clock)),
      bridge_wake(std::move(parts.bridge_wake)),
      windows(std::move(parts.windows)),
      apo(std::move(parts.apo)) {}

SwitchStates switch_states(const core::Settings& settings) {
    return {settings.overlayVisible, settings.audio.overlayEnabled, settings.status.enabled, settings.cursor.enabled};
}

}  // namespace pexlor::desktop
