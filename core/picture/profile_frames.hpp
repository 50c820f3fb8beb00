#pragma once
// A crosshair profile as the list of frames the overlay, the share code and
// the pointer draw from.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "core/picture/rgba_frame.hpp"
#include "core/store/records.hpp"

namespace pexlor::core {

// One animation frame's Base64 pixels, checked against the expected length;
// none: the frame's size is too large for any buffer, so nothing matches.
std::expected<RgbaFrame, std::string> decode_animation_frame(const AnimationFrame& frame,
                                                             std::optional<std::uint64_t> expected_bytes);

// The animation's frames when it has any, else the still picture as one
// frame with delay 0. The first bad frame fails the whole list.
std::expected<std::vector<RgbaFrame>, std::string> profile_frames(const Profile& profile);

}  // namespace pexlor::core
