#pragma once
#include <memory>

#include "overlay/capture/graphics_capture_ports.hpp"

namespace pexlor::overlay::win32 {

// Windows.Graphics.Capture and Direct3D 11, for overlay/capture/graphics_capture.cpp.
std::unique_ptr<GraphicsCaptureApi> make_graphics_capture_api();

}  // namespace pexlor::overlay::win32
