#pragma once
// Window capture as the overlay thread needs it: a GPU copy of the region
// under the lens. The Win32 backend duplicates the output that shows the
// window (overlay/win32/window_capture.cpp); tests script it.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "overlay/engine/capture_sources.hpp"

namespace pexlor::overlay {

// A box in the captured surface: x0 <= x < x1, y0 <= y < y1.
struct LensRegion {
    std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    friend bool operator==(const LensRegion&, const LensRegion&) = default;
};

// A display output as the backend names it (its monitor); one duplication
// of an output per process, so the lens and the frame counter take turns.
using DisplayOutput = std::uint64_t;

struct RegionCopy {
    // Of the new frame taken by this read (100 ns units); none when the copy
    // came from the kept image or the frame carried no time.
    std::optional<std::int64_t> frame_time;
    std::uint32_t row_pitch = 0;
};

class CaptureSession {
public:
    virtual ~CaptureSession() = default;
    // Takes at most one new frame and copies `region` of the newest image
    // into `bytes` (row_pitch * height bytes). Without a new frame the kept
    // image is copied only when `reread` is set. None when nothing was
    // copied; failures are the backend's to log.
    virtual std::optional<RegionCopy> read_region(const WindowBounds& window, const LensRegion& region, bool reread,
                                                  std::vector<std::uint8_t>& bytes) = 0;
};

// Counts the frames a window presents; stops counting when destroyed.
class FrameCountingCapture {
public:
    virtual ~FrameCountingCapture() = default;
    // Frames delivered since the start; written on another thread.
    virtual std::uint64_t frames() const = 0;
};

class WindowCaptureService {
public:
    virtual ~WindowCaptureService() = default;
    // The error is the notice to show; tried again on the next start.
    virtual std::expected<void, std::string> init_graphics() = 0;
    // The error is the notice to show. Opens on the output that shows the window now.
    virtual std::expected<std::unique_ptr<CaptureSession>, std::string> capture_item_for_window(WindowHandle window) = 0;
    // The output that shows most of the window; none when it cannot tell.
    virtual std::optional<DisplayOutput> output_showing(WindowHandle window) = 0;
    // The frame-rate fallback's capture; the error is logged, never shown.
    virtual std::expected<std::unique_ptr<FrameCountingCapture>, std::string> count_frames(WindowHandle) {
        return std::unexpected(std::string("could not start FPS capture: not offered"));
    }
    // Keeps the overlay's own windows out of what is captured, or lets them back in.
    virtual void exclude_from_capture(std::span<const WindowHandle> windows, bool excluded) = 0;
};

}  // namespace pexlor::overlay
