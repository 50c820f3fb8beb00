#pragma once
// The pexlor-audio thread: loopback capture of the default playback device,
// cut into block pairs, analysed at most every 33 ms and published. Any
// failure is recorded, logged once per distinct text and retried after a
// second; only the stop flag ends it.
#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/audio/audio_status.hpp"
#include "desktop/audio/block_accumulator.hpp"
#include "desktop/audio/loopback_source.hpp"
#include "desktop/audio/mix_format.hpp"
#include "desktop/audio/spectrum_analyzer.hpp"
#include "desktop/common/guarded.hpp"
#include "overlay/messages/audio_frame.hpp"

namespace pexlor::desktop {

// Receives each analysed audio frame; shared and callable from any thread.
using FrameCallback = std::shared_ptr<const std::function<void(overlay::AudioFrame)>>;

}  // namespace pexlor::desktop

namespace pexlor::desktop::audio {

// The thread's shares of the engine's state.
struct CaptureSlots {
    std::shared_ptr<std::atomic<bool>> stop;
    std::shared_ptr<Guarded<overlay::AudioFrame>> frame;
    std::shared_ptr<Guarded<CaptureStatus>> status;
    std::shared_ptr<Guarded<std::optional<FrameCallback>>> callback;
};

inline constexpr std::uint32_t kEventWaitMs = 100;
inline constexpr auto kRetryPause = std::chrono::seconds(1);
inline constexpr auto kPauseStep = std::chrono::milliseconds(50);
inline constexpr auto kDeviceCheckInterval = std::chrono::seconds(2);
inline constexpr auto kAnalysisInterval = std::chrono::milliseconds(33);

// Returns once the stop flag is set.
void audio_capture_thread(LoopbackSource& source, CaptureClock& clock, const CaptureSlots& slots);

// One attempt, set-up to tear-down: success when stopped, else the error text.
std::expected<void, std::string> run_capture_attempt(LoopbackSource& source, CaptureClock& clock,
                                                     const CaptureSlots& slots);

// The inner loop of one set-up attempt; its analysis state.
struct CaptureLoopState {
    CaptureFormat format;
    SpectrumAnalyzer analyzer;
    BlockAccumulator accumulator;
    AnalysisBlocks blocks;
    Instant last_analysis;
    std::string device_id;  // empty: not readable, so no device checks
};

std::expected<void, std::string> run_capture_loop(LoopbackSource& source, CaptureClock& clock,
                                                  CaptureLoopState& state, const CaptureSlots& slots);

// "prefix: the system's message (0x8007000E)", or the HRESULT alone.
std::string capture_error_message(std::string_view prefix, HResult result);

}  // namespace pexlor::desktop::audio
