#pragma once
// Radar frames that differ in every band group and in direction, as live
// frames do: a pass fed one after another can keep nothing of the last.
#include <vector>

#include "overlay/messages/audio_frame.hpp"

namespace pexlor::overlay {

inline std::vector<AudioFrame> changing_frames() {
    std::vector<AudioFrame> frames(16);
    std::uint32_t state = 12345;
    for (std::size_t f = 0; f < frames.size(); ++f) {
        for (auto* side : {&frames[f].left, &frames[f].right}) {
            side->resize(128);
            for (auto& level : *side) {
                state = state * 1664525u + 1013904223u;
                level = -60.0f + 60.0f * static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
            }
        }
        frames[f].direction = -1.0f + 2.0f * static_cast<float>(f) / 15.0f;
    }
    return frames;
}

}  // namespace pexlor::overlay
