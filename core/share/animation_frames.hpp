#pragma once
// Decoded frames back to the stored animation form.
#include <span>

#include "core/picture/rgba_frame.hpp"
#include "core/store/records.hpp"

namespace pexlor::core {

// One AnimationFrame per frame, in order: the frame's RGBA bytes in standard
// Base64 and its delay.
Animation animation_from_frames(std::span<const RgbaFrame> frames);

}  // namespace pexlor::core
