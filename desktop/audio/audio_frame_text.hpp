#pragma once
// The text of an audio frame as the settings window receives it: keys in
// field order, no blanks, shortest single-precision digits, null for
// non-finite values.
#include <string>

#include "overlay/messages/audio_frame.hpp"

namespace pexlor::desktop::audio {

std::string audio_frame_text(const overlay::AudioFrame& frame);

// Shortest digits that read back to the same float, always with a fraction
// or an exponent (-80.0, 0.3325, 1e-08); null when not finite.
void append_float32(std::string& out, float value);

}  // namespace pexlor::desktop::audio
