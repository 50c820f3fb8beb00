#pragma once
// Window capture over Windows.Graphics.Capture: the graphics every capture
// shares, the session opening on a window, the lens's read-back and the
// frame counter, with the texts each failing step gives.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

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
    // What the borderless request has answered so far.
    enum class Borderless { not_offered, waiting, allowed, refused };

    void request_borderless_access();
    // Where the system offers borderless access, only once it is allowed.
    bool border_switched_off() const;

    std::unique_ptr<GraphicsCaptureApi> api_;
    bool runtime_initialized_ = false;
    std::shared_ptr<CaptureDevice> device_;  // kept once made, for the thread's life
    // Written by the answer's handler, which may outlive this object.
    std::shared_ptr<std::atomic<Borderless>> borderless_;
};

// A frame pool's size, and the last size it could not be made at (not tried
// again while the frames keep showing it).
struct PoolSize {
    CaptureItemSize current;
    std::optional<CaptureItemSize> refused;
};

// What the counter's FrameArrived handler keeps, on the system's threads.
struct CountedFrames {
    std::atomic<std::uint64_t> frames{0};
    std::mutex pool_lock;  // calls for one pool may overlap
    PoolSize pool_size;
};

// The counter's FrameArrived handler: takes every waiting frame, counting
// and closing each, and makes the pool again when the window's size changed.
void on_fps_frame_arrived(FrameSource& pool, CountedFrames& counted);

}  // namespace pexlor::overlay
