/*
 * Supplies both kinds of window capture without graphics hardware. open_capture gives sessions
 * that copy regions of a computed pattern, and count_frames gives counters that read a number the
 * test raises. Sessions and counters refer back to the service's log, frame queue and counts, so
 * FakeWindowCapture must outlive them. Starts and closes go into one log, which shows whether an
 * old capture ended before a new one began.
 */
#pragma once
// A scripted window capture: each window's surface shows a pattern; frames
// are queued by the test and taken one per read.
#include <deque>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "overlay/capture/window_capture_ports.hpp"

namespace pexlor::overlay::testing {

struct FakeCaptureLog {
    std::vector<std::string> calls;
};

// The lens on a window the user named, switched on.
inline MagnifierSettings lens_on(WindowHandle target, double size, double zoom) {
    MagnifierSettings s;
    s.target = target;
    s.enabled = true;
    s.autoFocused = false;
    s.size = size;
    s.zoom = zoom;
    return s;
}

// The byte the fake surface holds at (x, y) in channel k (0 B, 1 G, 2 R).
inline std::uint8_t pattern_byte(std::uint32_t x, std::uint32_t y, int k) {
    // Wraps at 256: (3, 2) in channel 1 gives 21 + 26 + 50 = 97, and (40, 0) in channel 0 gives
    // 280, kept as 24.
    return static_cast<std::uint8_t>((x * 7 + y * 13 + static_cast<std::uint32_t>(k) * 50) & 0xFF);
}

class FakeCaptureSession final : public CaptureSession {
public:
    FakeCaptureSession(FakeCaptureLog& log, WindowHandle window, SurfaceSize surface,
                       std::deque<std::optional<std::int64_t>>& frames)
        : log_(log), window_(window), surface_(surface), frames_(frames) {}
    ~FakeCaptureSession() override { log_.calls.push_back(fmt::format("close {}", window_)); }

    SurfaceSize surface_size() const override { return surface_; }
    std::optional<RegionCopy> read_region(const LensRegion& region, std::vector<std::uint8_t>& bytes) override {
        // With no frame queued the read leaves no log entry and does not touch bytes. A queued
        // entry that is itself empty is different: it is a frame without a time, and it is copied
        // as usual.
        if (frames_.empty()) return std::nullopt;
        const auto time = frames_.front();
        frames_.pop_front();
        log_.calls.push_back(fmt::format("read {} {},{}..{},{}", window_, region.x0, region.y0, region.x1, region.y1));
        // A region 10 pixels wide has 40 bytes of pixels and a pitch of 48, so a reader that takes
        // the width for the pitch goes wrong from the second row.
        const std::uint32_t pitch = (region.x1 - region.x0) * 4 + 8;  // padded rows, as a GPU gives
        // The loop below writes channels 0 to 2 only, so each pixel's fourth byte and the row
        // padding stay 0xEE and show up if a reader uses them.
        bytes.assign(static_cast<std::size_t>(pitch) * (region.y1 - region.y0), 0xEE);
        // x and y are surface coordinates, so a pixel has the same bytes whichever region it is
        // read through.
        for (std::uint32_t y = region.y0; y < region.y1; ++y)
            for (std::uint32_t x = region.x0; x < region.x1; ++x)
                for (int k = 0; k < 3; ++k)
                    bytes[(y - region.y0) * pitch + (x - region.x0) * 4 + k] = pattern_byte(x, y, k);
        return RegionCopy{time, pitch};
    }

private:
    FakeCaptureLog& log_;
    WindowHandle window_;
    SurfaceSize surface_;
    std::deque<std::optional<std::int64_t>>& frames_;
};

class FakeCounting final : public FrameCountingCapture {
public:
    FakeCounting(FakeCaptureLog& log, WindowHandle window, const std::uint64_t& count)
        : log_(log), window_(window), count_(count) {}
    ~FakeCounting() override { log_.calls.push_back(fmt::format("stop counting {}", window_)); }
    std::uint64_t frames() const override { return count_; }

private:
    FakeCaptureLog& log_;
    WindowHandle window_;
    const std::uint64_t& count_;
};

class FakeWindowCapture final : public WindowCaptureService {
public:
    std::expected<void, std::string> init_graphics() override {
        // Counted before the error is returned, so inits is the number of attempts and not of
        // successes.
        ++inits;
        if (init_error) return std::unexpected(*init_error);
        return {};
    }
    std::expected<std::unique_ptr<CaptureSession>, std::string> open_capture(WindowHandle window) override {
        // A refused window returns its own error before the "start" entry is written.
        if (auto it = refused.find(window); it != refused.end()) return std::unexpected(it->second);
        log.calls.push_back(fmt::format("start {}", window));
        const auto surface = surfaces.find(window);
        return std::make_unique<FakeCaptureSession>(log, window,
                                                    surface != surfaces.end() ? surface->second : kSurface, frames);
    }
    // The counting capture: the test raises `counted[window]` as frames arrive.
    std::expected<std::unique_ptr<FrameCountingCapture>, std::string> count_frames(WindowHandle window) override {
        if (count_error) return std::unexpected(*count_error);
        log.calls.push_back(fmt::format("count {}", window));
        // counted[window] makes a zero entry if there is none. Entries of a std::map stay in place
        // as others are added, so the counter's reference sees each later change the test makes.
        return std::make_unique<FakeCounting>(log, window, counted[window]);
    }

    static constexpr SurfaceSize kSurface{400, 300};

    FakeCaptureLog log;
    std::optional<std::string> init_error;
    std::map<WindowHandle, std::string> refused;
    std::map<WindowHandle, SurfaceSize> surfaces;  // the rest are kSurface
    std::deque<std::optional<std::int64_t>> frames;  // the next frames' times, shared by every session
    int inits = 0;
    std::optional<std::string> count_error;
    std::map<WindowHandle, std::uint64_t> counted;
};

}  // namespace pexlor::overlay::testing
