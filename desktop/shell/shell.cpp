#include "desktop/shell/shell.hpp"

#include <utility>

namespace pexlor::desktop {

Shell::Shell(ShellParts parts)
    : overlay(std::move(parts.overlay)),
      tray(std::move(parts.tray)),
      audio(std::move(parts.capture)),
      store(lock_rank::store, std::move(parts.store)),
      radar_look(store.lock()->data.settings.audio),
      apo_status(lock_rank::apo_status, std::move(parts.apo_status)),
      pointer(parts.pointer ? std::move(parts.pointer) : idle_pointer()),
      sounds(parts.sounds ? std::move(parts.sounds) : silent_switch_sounds()),
      clock(parts.clock ? std::move(parts.clock) : steady_clock_port()),
      bridge_wake(std::move(parts.bridge_wake)),
      windows(std::move(parts.windows)),
      apo(std::move(parts.apo)) {}

SwitchStates switch_states(const core::Settings& settings) {
    return {settings.overlayVisible, settings.audio.overlayEnabled, settings.status.enabled, settings.cursor.enabled};
}

}  // namespace pexlor::desktop
