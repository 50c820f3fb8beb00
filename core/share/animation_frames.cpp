/*
 * Packs decoded frames one by one into the text form an animation is stored in, leaving the input
 * untouched.
 */
#include "core/share/animation_frames.hpp"

#include "core/common/base64.hpp"

namespace pexlor::core {

Animation animation_from_frames(std::span<const RgbaFrame> frames) {
    Animation animation;
    animation.frames.reserve(frames.size());
    for (const RgbaFrame& frame : frames) animation.frames.push_back({base64_encode(frame.pixels), frame.delay_ms});
    return animation;
}

}  // namespace pexlor::core
