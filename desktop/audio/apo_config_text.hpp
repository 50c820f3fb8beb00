#pragma once
// The text of our own Equalizer APO file, pexlor.txt: one curve and up to
// four fixed effect blocks.
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "core/store/audio_settings.hpp"

namespace pexlor::desktop::audio {

// Ten gains, preamp -12..6, each gain -12..12; the first broken rule's message.
std::expected<void, std::string> validate_custom_eq(std::int32_t preamp, std::span<const std::int32_t> gains);

// LF line ends, a final LF. Fails only for an invalid custom curve.
std::expected<std::string, std::string> generate_apo_config(const core::AudioSettings& audio);

}  // namespace pexlor::desktop::audio
