#pragma once
// Animated (or still) GIF files to whole-canvas RGBA frames.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "core/store/records.hpp"

namespace pexlor::core {

struct GifAnimation {
    std::uint32_t width = 0;  // the logical screen, which every frame fills
    std::uint32_t height = 0;
    std::vector<AnimationFrame> frames;  // Base64 of the canvas after each frame, delays in ms

    friend bool operator==(const GifAnimation&, const GifAnimation&) = default;
};

inline constexpr std::uint32_t kMaxGifScreenArea = 65'536;  // 256 x 256
inline constexpr std::size_t kMaxGifFrames = 200;
// Frames may be larger than the screen, and are decoded whole before they are
// clipped; over the file, the pixels decoded may reach this many screens per
// frame, so one file's decode stays within a fraction of a second.
inline constexpr std::uint64_t kMaxGifScreensPerFrame = 4;

// At least 6 bytes starting "GIF"; the version is not looked at.
bool is_gif(std::span<const std::uint8_t> bytes);

// Frames are laid onto one transparent canvas in file order. Only disposal 2
// (clear the previous frame's rectangle) changes the canvas between frames;
// the background colour is never used. Pixels of the transparent index, and
// indices past the colour table, leave the canvas as it is.
std::expected<GifAnimation, std::string> decode_gif(std::span<const std::uint8_t> bytes);

}  // namespace pexlor::core
