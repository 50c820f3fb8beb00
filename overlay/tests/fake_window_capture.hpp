#pragma once
// A scripted window capture: each window shows a pattern; frames are queued
// by the test and taken one per read. Like DXGI, it refuses a second
// duplication of an output that one of its captures still holds.
#include <deque>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "overlay/engine/window_capture_ports.hpp"

namespace pexlor::overlay::testing {

struct FakeCaptureLog {
    std::vector<std::string> calls;
};

// How many captures hold each output now.
using HeldOutputs = std::map<DisplayOutput, int>;

// Holds an output from a capture's start to its end.
class OutputHold {
public:
    OutputHold(HeldOutputs& held, DisplayOutput output) : held_(held), output_(output) { ++held_[output_]; }
    OutputHold(const OutputHold&) = delete;
    OutputHold& operator=(const OutputHold&) = delete;
    ~OutputHold() { --held_[output_]; }

private:
    HeldOutputs& held_;
    DisplayOutput output_;
};

// The byte the fake surface holds at (x, y) in channel k (0 B, 1 G, 2 R).
inline std::uint8_t pattern_byte(std::uint32_t x, std::uint32_t y, int k) {
    return static_cast<std::uint8_t>((x * 7 + y * 13 + static_cast<std::uint32_t>(k) * 50) & 0xFF);
}

class FakeCaptureSession final : public CaptureSession {
public:
    FakeCaptureSession(FakeCaptureLog& log, WindowHandle window, std::deque<std::optional<std::int64_t>>& frames,
                       HeldOutputs& held, DisplayOutput output)
        : log_(log), window_(window), frames_(frames), hold_(held, output) {}
    ~FakeCaptureSession() override { log_.calls.push_back(fmt::format("close {}", window_)); }

    std::optional<RegionCopy> read_region(const WindowBounds&, const LensRegion& region, bool reread,
                                          std::vector<std::uint8_t>& bytes) override {
        std::optional<std::int64_t> time;
        if (!frames_.empty()) {
            time = frames_.front();
            frames_.pop_front();
            has_image_ = true;
        } else if (!reread || !has_image_) {
            return std::nullopt;
        }
        log_.calls.push_back(fmt::format("read {} {},{}..{},{}", window_, region.x0, region.y0, region.x1, region.y1));
        const std::uint32_t pitch = (region.x1 - region.x0) * 4 + 8;  // padded rows, as a GPU gives
        bytes.assign(static_cast<std::size_t>(pitch) * (region.y1 - region.y0), 0xEE);
        for (std::uint32_t y = region.y0; y < region.y1; ++y)
            for (std::uint32_t x = region.x0; x < region.x1; ++x)
                for (int k = 0; k < 3; ++k)
                    bytes[(y - region.y0) * pitch + (x - region.x0) * 4 + k] = pattern_byte(x, y, k);
        return RegionCopy{time, pitch};
    }

private:
    FakeCaptureLog& log_;
    WindowHandle window_;
    std::deque<std::optional<std::int64_t>>& frames_;
    OutputHold hold_;
    bool has_image_ = false;
};

class FakeCounting final : public FrameCountingCapture {
public:
    FakeCounting(FakeCaptureLog& log, WindowHandle window, const std::uint64_t& count, HeldOutputs& held,
                 DisplayOutput output)
        : log_(log), window_(window), count_(count), hold_(held, output) {}
    ~FakeCounting() override { log_.calls.push_back(fmt::format("stop counting {}", window_)); }
    std::uint64_t frames() const override { return count_; }

private:
    FakeCaptureLog& log_;
    WindowHandle window_;
    const std::uint64_t& count_;
    OutputHold hold_;
};

class FakeWindowCapture final : public WindowCaptureService {
public:
    std::expected<void, std::string> init_graphics() override {
        ++inits;
        if (init_error) return std::unexpected(*init_error);
        return {};
    }
    std::expected<std::unique_ptr<CaptureSession>, std::string> capture_item_for_window(WindowHandle window) override {
        if (auto it = refused.find(window); it != refused.end()) return std::unexpected(it->second);
        const DisplayOutput output = output_of(window);
        if (held[output] > 0) return std::unexpected("could not start capture: " + std::string(kAlreadyDuplicated));
        log.calls.push_back(fmt::format("start {}", window));
        return std::make_unique<FakeCaptureSession>(log, window, frames, held, output);
    }
    std::optional<DisplayOutput> output_showing(WindowHandle window) override { return output_of(window); }
    // The counting capture: the test raises `counted[window]` as frames arrive.
    std::expected<std::unique_ptr<FrameCountingCapture>, std::string> count_frames(WindowHandle window) override {
        if (count_error) return std::unexpected(*count_error);
        const DisplayOutput output = output_of(window);
        if (held[output] > 0)
            return std::unexpected("could not create the FPS capture session: " + std::string(kAlreadyDuplicated));
        log.calls.push_back(fmt::format("count {}", window));
        return std::make_unique<FakeCounting>(log, window, counted[window], held, output);
    }
    void exclude_from_capture(std::span<const WindowHandle> windows, bool excluded) override {
        log.calls.push_back(fmt::format("exclude {} {}", windows.size(), excluded));
    }

    DisplayOutput output_of(WindowHandle window) const {
        const auto it = window_output.find(window);
        return it != window_output.end() ? it->second : kFirstOutput;
    }

    static constexpr DisplayOutput kFirstOutput = 1;
    static constexpr const char* kAlreadyDuplicated = "DuplicateOutput: The parameter is incorrect. (0x80070057)";

    FakeCaptureLog log;
    HeldOutputs held;
    std::map<WindowHandle, DisplayOutput> window_output;  // the rest show on kFirstOutput
    std::optional<std::string> init_error;
    std::map<WindowHandle, std::string> refused;
    std::deque<std::optional<std::int64_t>> frames;  // the next frames' times, shared by every session
    int inits = 0;
    std::optional<std::string> count_error;
    std::map<WindowHandle, std::uint64_t> counted;
};

}  // namespace pexlor::overlay::testing
