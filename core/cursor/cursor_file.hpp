#pragma once
// Windows cursor files, built in memory byte for byte: the static .cur
// (an icon-family resource file of type 2 with 32-bit bitmaps) and the
// animated .ani (a RIFF file of form "ACON"). All numbers little-endian.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/picture/rgba_frame.hpp"

namespace pexlor::core {

// One image of a static cursor file. `pixels` is RGBA, straight alpha,
// top row first, width * height * 4 bytes; the caller keeps it alive.
struct CursorFileImage {
    std::span<const std::uint8_t> pixels;
    std::uint32_t hotspot_x = 0;
    std::uint32_t hotspot_y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The limits every image and frame must meet: 1..256 on each side, a pixel
// buffer of exactly width * height * 4 bytes and a hotspot inside the image.
std::expected<void, std::string> check_cursor_frame(std::uint32_t width, std::uint32_t height,
                                                    std::size_t byte_count, std::uint32_t hotspot_x,
                                                    std::uint32_t hotspot_y);

// One image as a 32-bit bottom-up bitmap (colour rows B, G, R, A, then the
// AND mask). The pixels must already have passed check_cursor_frame.
std::vector<std::uint8_t> encode_cursor_dib(std::uint32_t width, std::uint32_t height,
                                            std::span<const std::uint8_t> rgba);

// Appends one RIFF chunk: code, data size, data and a pad byte when the size is odd.
// `code` must be four ASCII characters.
void write_riff_chunk(std::vector<std::uint8_t>& out, std::string_view code,
                      std::span<const std::uint8_t> data);

// A static cursor file holding the images in the order given.
std::expected<std::vector<std::uint8_t>, std::string> write_cursor_file(
    std::span<const CursorFileImage> images);

// An animated cursor file: up to 200 frames of one size sharing one hotspot,
// each shown for its own delay, played in stored order.
std::expected<std::vector<std::uint8_t>, std::string> write_animated_cursor(
    std::uint32_t width, std::uint32_t height, std::span<const RgbaFrame> frames,
    std::uint32_t hotspot_x, std::uint32_t hotspot_y);

}  // namespace pexlor::core
