#pragma once
// The two switch-feedback clips, MP3 files embedded at configure time from
// desktop/sound/clips (made by tools/switch_clips/make-switch-clips.sh).
#include <cstdint>
#include <span>

namespace pexlor::desktop::sound {

std::span<const std::uint8_t> switch_on_clip();
std::span<const std::uint8_t> switch_off_clip();

}  // namespace pexlor::desktop::sound
