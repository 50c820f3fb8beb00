#pragma once
// Window capture as the overlay thread needs it: a GPU copy of the region
// under the lens, and a count of the frames a window presents. Both are
// sessions of Windows.Graphics.Capture on one window, made by
// overlay/capture/graphics_capture.cpp over its own port; tests script them.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "overlay/capture/capture_sources.hpp"

namespace pexlor::overlay {

// What a capture reports where the system offers none, or no capture service
// was made: the lens's notice and the frame-rate log say the same.
inline constexpr const char* kWindowCaptureUnsupported = "This version of Windows does not support window capture.";

// A box in the captured surface: x0 <= x < x1, y0 <= y < y1.
struct LensRegion {
    std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    friend bool operator==(const LensRegion&, const LensRegion&) = default;
};

// The size of the frame pool's surfaces, each side at least 1: the capture
// item's when the capture started, then each new content size it reported.
struct SurfaceSize {
    std::uint32_t width = 1, height = 1;

    friend bool operator==(const SurfaceSize&, const SurfaceSize&) = default;
};

struct RegionCopy {
    // Of the frame copied (100 ns units); none when the frame did not say.
    std::optional<std::int64_t> frame_time;
    std::uint32_t row_pitch = 0;
};

// The magnifier's capture of one window; destroying it closes the session
// and its frame pool.
class CaptureSession {
public:
    virtual ~CaptureSession() = default;
    // Changes when a frame shows the window at another size: the pool is
    // then made again at that size.
    virtual SurfaceSize surface_size() const = 0;
    // Takes at most one frame and copies `region` of it into `bytes`
    // (row_pitch * height bytes). None when no frame waited, the copy
    // failed or the frame was of another size (the region then needs
    // working out again); the caller keeps its picture.
    virtual std::optional<RegionCopy> read_region(const LensRegion& region, std::vector<std::uint8_t>& bytes) = 0;
};

// Counts the frames a window presents; stops counting when destroyed.
class FrameCountingCapture {
public:
    virtual ~FrameCountingCapture() = default;
    // Frames delivered since the start; written on system thread-pool threads.
    virtual std::uint64_t frames() const = 0;
};

class WindowCaptureService {
public:
    virtual ~WindowCaptureService() = default;
    // The graphics every capture shares. The error is the notice to show;
    // tried again on the next start.
    virtual std::expected<void, std::string> init_graphics() = 0;
    // Both need init_graphics first. The lens's error is the notice to show,
    // the counter's the text its warning carries.
    virtual std::expected<std::unique_ptr<CaptureSession>, std::string> open_capture(WindowHandle window) = 0;
    virtual std::expected<std::unique_ptr<FrameCountingCapture>, std::string> count_frames(WindowHandle window) = 0;
};

}  // namespace pexlor::overlay
