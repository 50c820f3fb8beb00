#include "core/picture/profile_frames.hpp"

#include <utility>

#include "core/common/base64.hpp"

namespace pexlor::core {
namespace {

constexpr std::string_view kInvalidPixels = "Invalid crosshair pixel data.";

}  // namespace

std::expected<RgbaFrame, std::string> decode_animation_frame(const AnimationFrame& frame, std::uint64_t expected_bytes) {
    auto pixels = base64_decode(frame.pixels);
    if (!pixels) return std::unexpected(std::string(kInvalidPixels));
    if (pixels->size() != expected_bytes) return std::unexpected("Invalid animation frame size.");
    return RgbaFrame{std::move(*pixels), frame.delay};
}

std::expected<std::vector<RgbaFrame>, std::string> profile_frames(const Profile& profile) {
    const std::uint64_t expected = std::uint64_t{profile.width} * profile.height * 4;
    std::vector<RgbaFrame> frames;
    if (profile.animation && !profile.animation->frames.empty()) {
        frames.reserve(profile.animation->frames.size());
        for (const AnimationFrame& frame : profile.animation->frames) {
            auto decoded = decode_animation_frame(frame, expected);
            if (!decoded) return std::unexpected(decoded.error());
            frames.push_back(std::move(*decoded));
        }
        return frames;
    }
    auto pixels = base64_decode(profile.pixels);
    if (!pixels || pixels->size() != expected) return std::unexpected(std::string(kInvalidPixels));
    frames.push_back({std::move(*pixels), 0});
    return frames;
}

}  // namespace pexlor::core
