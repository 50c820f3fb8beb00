#pragma once
#include <memory>

#include "overlay/platform/overlay_ports.hpp"

namespace pexlor::overlay {

// The platform spawn_overlay runs on; tests wrap it to script one service.
std::unique_ptr<OverlayPlatform> make_win32_overlay_platform();
void wake_overlay_thread(std::uint32_t thread_id);

}  // namespace pexlor::overlay
