// Native build: no system audio. The Windows build uses win32/wasapi_source.cpp.
#ifndef _WIN32
#include "desktop/audio/loopback_source.hpp"

namespace pexlor::desktop::audio {
namespace {

// A source that fails at its first step. run_capture_attempt returns when initialize_com fails,
// before it builds AttemptObjects, so in that path no other method is called; they are here
// because the base class declares them pure virtual. audio_capture_thread records the error and
// tries again each second until stopped.
class NoSystemAudio final : public LoopbackSource {
public:
    HResult initialize_com() override { return kNotImplemented; }
    void uninitialize_com() override {}
    // With present false and a failing result, failure_code reports kNotImplemented rather than
    // kNullInterface.
    Acquired create_enumerator() override { return {kNotImplemented, false}; }
    void release_enumerator() override {}
    Acquired default_endpoint() override { return {kNotImplemented, false}; }
    std::optional<std::string> endpoint_id() override { return std::nullopt; }
    void release_endpoint() override {}
    Acquired activate_client() override { return {kNotImplemented, false}; }
    void release_client() override {}
    HResult get_mix_format(std::optional<MixFormat>&) override { return kNotImplemented; }
    void free_mix_format() override {}
    HResult initialize_client(std::uint32_t) override { return kNotImplemented; }
    Acquired create_event() override { return {kNotImplemented, false}; }
    void close_event() override {}
    HResult attach_event() override { return kNotImplemented; }
    Acquired get_capture_client() override { return {kNotImplemented, false}; }
    void release_capture_client() override {}
    HResult start() override { return kNotImplemented; }
    void stop() override {}
    // Neither kWaitSignalled nor kWaitTimedOut, so run_capture_loop would end with an error
    // instead of looping on.
    std::uint32_t wait_for_event(std::uint32_t) override { return 0xFFFFFFFFu; }
    HResult next_packet_size(std::uint32_t&) override { return kNotImplemented; }
    HResult get_buffer(Packet&) override { return kNotImplemented; }
    HResult release_buffer(std::uint32_t) override { return kNotImplemented; }
    std::optional<std::string> default_device_id() override { return std::nullopt; }
};

}  // namespace

// Each open_source call makes a new source; spawn keeps its default, NamedThread::spawn.
CaptureParts system_capture_parts() {
    return {.open_source = [] { return std::make_unique<NoSystemAudio>(); }, .clock = steady_capture_clock()};
}

}  // namespace pexlor::desktop::audio
#endif
