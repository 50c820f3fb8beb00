#pragma once
#include "overlay/engine/window_capture_ports.hpp"

namespace pexlor::overlay::win32 {

// Window capture by DXGI Desktop Duplication of the output that shows the window.
std::unique_ptr<WindowCaptureService> make_duplication_capture();

}  // namespace pexlor::overlay::win32
