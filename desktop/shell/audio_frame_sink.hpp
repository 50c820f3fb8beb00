#pragma once
// Where each analysed audio frame goes: to the settings window as
// audio:frame and, while the radar is on, to the overlay as SetAudio.
#include <memory>

#include "desktop/shell/shell.hpp"

namespace pexlor::desktop {

// Holds the Shell weakly, so the callback never keeps it alive.
FrameCallback audio_frame_sink(std::shared_ptr<AppHandle> app, std::weak_ptr<Shell> shell);

// The setup step's installation into the engine's callback slot.
void install_audio_frame_sink(Shell& shell, std::shared_ptr<AppHandle> app);

}  // namespace pexlor::desktop
