#pragma once
// What the audio side reports: the loopback capture's status, the Equalizer
// APO detection result, and the AudioStatus object the settings window reads.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace pexlor::desktop {

// Published by the loopback capture thread; empty before the first start.
struct CaptureStatus {
    std::optional<std::string> error;  // the last failure
    std::uint32_t sampleRate = 0;      // of the last successful start
    std::uint16_t channels = 0;
    bool running = false;

    friend bool operator==(const CaptureStatus&, const CaptureStatus&) = default;
};

// One Equalizer APO detection. Paths are UTF-8 text in Windows form.
struct ApoStatus {
    std::optional<std::string> installPath;
    std::optional<std::string> configPath;
    std::optional<std::string> error;
    bool installed = false;
    bool writable = false;
    bool configExists = false;

    friend bool operator==(const ApoStatus&, const ApoStatus&) = default;
};

// The AudioStatus object: keys in byte order, absent texts as null; bytes of
// a path that are not UTF-8 shown as U+FFFD.
nlohmann::json audio_status_json(const CaptureStatus& capture, const ApoStatus& apo);

}  // namespace pexlor::desktop
