/*
 * Decodes a profile's base64 pixels into RGBA frames, using the animation when it has frames and
 * the still picture otherwise. The byte count implied by the profile's size is computed once, and
 * every frame must match it exactly.
 */
#include "core/picture/profile_frames.hpp"

#include <optional>
#include <utility>

#include "core/common/base64.hpp"

namespace pexlor::core {
namespace {

constexpr std::string_view kInvalidPixels = "Invalid crosshair pixel data.";

// width x height x 4, or none when it does not fit in 64 bits (2^31 x 2^31
// x 4 would wrap to 0 and let empty pixels through).
std::optional<std::uint64_t> rgba_bytes(std::uint32_t width, std::uint32_t height) {
    const std::uint64_t pixels = std::uint64_t{width} * height;
    // The limit is 2^62 - 1, so 2^31 x 2^31, which is 2^62 pixels, is refused by one.
    if (pixels > UINT64_MAX / 4) return std::nullopt;
    return pixels * 4;
}

}  // namespace

std::expected<RgbaFrame, std::string> decode_animation_frame(const AnimationFrame& frame,
                                                             std::optional<std::uint64_t> expected_bytes) {
    auto pixels = base64_decode(frame.pixels);
    if (!pixels) return std::unexpected(std::string(kInvalidPixels));
    // An empty expected_bytes means the dimensions overflowed, so no frame can match.
    if (!expected_bytes || pixels->size() != *expected_bytes) return std::unexpected("Invalid animation frame size.");
    return RgbaFrame{std::move(*pixels), frame.delay};
}

std::expected<std::vector<RgbaFrame>, std::string> profile_frames(const Profile& profile) {
    const auto expected = rgba_bytes(profile.width, profile.height);
    std::vector<RgbaFrame> frames;
    // An animation with an empty frame list falls through to the still picture.
    if (profile.animation && !profile.animation->frames.empty()) {
        frames.reserve(profile.animation->frames.size());
        for (const AnimationFrame& frame : profile.animation->frames) {
            auto decoded = decode_animation_frame(frame, expected);
            // One bad frame fails the whole profile; frames already decoded are dropped.
            if (!decoded) return std::unexpected(decoded.error());
            frames.push_back(std::move(*decoded));
        }
        return frames;
    }
    auto pixels = base64_decode(profile.pixels);
    if (!pixels || !expected || pixels->size() != *expected) return std::unexpected(std::string(kInvalidPixels));
    // A still picture becomes a single frame with delay 0.
    frames.push_back({std::move(*pixels), 0});
    return frames;
}

}  // namespace pexlor::core
