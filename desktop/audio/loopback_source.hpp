#pragma once
// What the loopback capture needs of the system, one call per step, each
// answering the system's HRESULT. The portable attempt decides the order,
// the texts and what is released when; the source only holds the objects.
// Every call is made on the capture thread that opened the source.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "desktop/audio/mix_format.hpp"
#include "system/common/named_thread.hpp"

namespace pexlor::desktop::audio {

using HResult = std::uint32_t;
inline constexpr HResult kOk = 0;
inline constexpr HResult kNotImplemented = 0x80004001;  // E_NOTIMPL
inline constexpr HResult kNullInterface = 0x80004003;   // E_POINTER
constexpr bool failed(HResult result) { return (result & 0x80000000u) != 0; }

// What a call that hands out an object answers. A success without the
// object counts as a failure of the step.
struct Acquired {
    HResult result = kOk;
    bool present = true;
};

// WaitForSingleObject's answers.
inline constexpr std::uint32_t kWaitSignalled = 0x000;
inline constexpr std::uint32_t kWaitTimedOut = 0x102;

inline constexpr std::uint32_t kStreamFlagsLoopbackEvent = 0x20000 | 0x40000;
inline constexpr std::uint32_t kBufferFlagSilent = 0x2;

// One packet from GetBuffer: `frames` frames of the mix format at `data`.
struct Packet {
    const std::uint8_t* data = nullptr;
    std::uint32_t frames = 0;
    std::uint32_t flags = 0;
};

class LoopbackSource {
public:
    virtual ~LoopbackSource() = default;

    virtual HResult initialize_com() = 0;  // multithreaded apartment
    virtual void uninitialize_com() = 0;
    virtual Acquired create_enumerator() = 0;
    virtual void release_enumerator() = 0;
    virtual Acquired default_endpoint() = 0;  // eRender, eConsole
    // device_id_string of the endpoint held now.
    virtual std::optional<std::string> endpoint_id() = 0;
    virtual void release_endpoint() = 0;
    virtual Acquired activate_client() = 0;  // IAudioClient on the endpoint
    virtual void release_client() = 0;
    // None: the call succeeded with a null format. A given format is kept
    // until free_mix_format.
    virtual HResult get_mix_format(std::optional<MixFormat>& format) = 0;
    virtual void free_mix_format() = 0;
    // Shared mode, no buffer duration or period, the mix format kept.
    virtual HResult initialize_client(std::uint32_t stream_flags) = 0;
    // An unnamed auto-reset event, not signalled; a failure answers the
    // thread's error as an HRESULT.
    virtual Acquired create_event() = 0;
    virtual void close_event() = 0;
    virtual HResult attach_event() = 0;
    virtual Acquired get_capture_client() = 0;
    virtual void release_capture_client() = 0;
    virtual HResult start() = 0;
    virtual void stop() = 0;

    virtual std::uint32_t wait_for_event(std::uint32_t timeout_ms) = 0;
    virtual HResult next_packet_size(std::uint32_t& frames) = 0;
    virtual HResult get_buffer(Packet& packet) = 0;
    virtual HResult release_buffer(std::uint32_t frames) = 0;
    // default_render_device_id: through an enumerator of its own.
    virtual std::optional<std::string> default_device_id() = 0;
};

using Instant = std::chrono::steady_clock::time_point;

class CaptureClock {
public:
    virtual ~CaptureClock() = default;
    virtual Instant now() = 0;
    virtual void sleep_for(std::chrono::milliseconds duration) = 0;
};

std::shared_ptr<CaptureClock> steady_capture_clock();

using ThreadSpawner = std::function<std::expected<system::NamedThread, std::string>(
    std::string name, std::size_t stack_reservation, std::function<void()> body)>;

// What the audio engine starts capture threads with.
struct CaptureParts {
    // Called on each new capture thread; never null.
    std::function<std::unique_ptr<LoopbackSource>()> open_source;
    std::shared_ptr<CaptureClock> clock;
    ThreadSpawner spawn = system::NamedThread::spawn;
};

// WASAPI on Windows; in the native build a source whose COM initialisation
// answers E_NOTIMPL, since there is no system audio to capture.
CaptureParts system_capture_parts();

}  // namespace pexlor::desktop::audio
