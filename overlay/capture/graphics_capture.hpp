#pragma once
// Window capture over Windows.Graphics.Capture: the graphics every capture
// shares, the session opening on a window, the lens's read-back and the
// frame counter, with the texts each failing step gives.
#include <atomic>
#include <cstdint>
#include <memory>

#include "overlay/capture/graphics_capture_ports.hpp"
#include "overlay/capture/window_capture_ports.hpp"

namespace pexlor::overlay {

class GraphicsCapture final : public WindowCaptureService {
public:
    explicit GraphicsCapture(std::unique_ptr<GraphicsCaptureApi> api);

    std::expected<void, std::string> init_graphics() override;
    std::expected<std::unique_ptr<CaptureSession>, std::string> open_capture(WindowHandle window) override;
    std::expected<std::unique_ptr<FrameCountingCapture>, std::string> count_frames(WindowHandle window) override;

private:
    std::unique_ptr<GraphicsCaptureApi> api_;
    bool runtime_initialized_ = false;
    std::shared_ptr<CaptureDevice> device_;  // kept once made, for the thread's life
};

// The counter's FrameArrived handler: takes every waiting frame, counting
// and closing each.
void on_fps_frame_arrived(FrameSource& pool, std::atomic<std::uint64_t>& counter);

}  // namespace pexlor::overlay
