#pragma once
// The probe's work without the file system: a sound in, frame texts out.
#include <string>
#include <vector>

#include "desktop/sound/wave_reader.hpp"

namespace pexlor::tools {

// One frame text per whole block pair, analysed at the sound's own rate:
// left is channel 0, right channel 1 (or channel 0 again for mono).
std::vector<std::string> probe_frames(const desktop::sound::WaveSound& sound);

}  // namespace pexlor::tools
