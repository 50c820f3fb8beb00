#pragma once
// 8-bit RGBA to PNG files and data URLs.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace pexlor::core {

// Fast compression, adaptive per-row filtering.
std::expected<std::vector<std::uint8_t>, std::string> encode_png(std::uint32_t width, std::uint32_t height,
                                                                 std::span<const std::uint8_t> rgba);

// "data:image/png;base64,..." of encode_png's file, or its error unchanged.
std::expected<std::string, std::string> png_data_url(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba);

}  // namespace pexlor::core
