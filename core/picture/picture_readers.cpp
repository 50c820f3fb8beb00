/*
 * Holds what the format readers share: the error prefix, the budget check and the choice of reader
 * by leading bytes. sniff_format returns a function pointer without decoding anything; the chosen
 * reader is then called with the limits.
 */
#include "core/picture/picture_readers.hpp"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

namespace pexlor::core::picture {
namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view magic, std::size_t at = 0) {
    // The length test comes first, so memcmp stays inside inputs shorter than the magic.
    return bytes.size() >= at + magic.size() && std::memcmp(bytes.data() + at, magic.data(), magic.size()) == 0;
}

}  // namespace

std::string read_error(std::string_view detail) { return fmt::format("Could not read the image: {}", detail); }

std::expected<void, std::string> check_limits(std::uint64_t width, std::uint64_t height, std::uint64_t bytes_per_pixel,
                                              int channels, const DecodeLimits& limits) {
    if (width > limits.max_width || height > limits.max_height)
        return std::unexpected(read_error(
            fmt::format("{}\u00d7{} is larger than the {}\u00d7{} limit.", width, height, limits.max_width, limits.max_height)));
    // Sides below 2^32: the pixel count fits in 64 bits; the rest saturates.
    const std::uint64_t pixels = width * height;
    // Saturating keeps a huge product from wrapping to a small total that would pass. For example,
    // 1000 x 1000 at 3 bytes gives 3,000,000.
    std::uint64_t total = bytes_per_pixel != 0 && pixels > UINT64_MAX / bytes_per_pixel ? UINT64_MAX : pixels * bytes_per_pixel;
    // The side check above has already bounded both values by 32-bit limits, so these casts lose
    // nothing.
    if (limits.after_decode_bytes) {
        const std::uint64_t after =
            limits.after_decode_bytes(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), channels);
        total = after > UINT64_MAX - total ? UINT64_MAX : total + after;
    }
    // A total equal to the budget still passes.
    if (total > limits.max_alloc_bytes)
        return std::unexpected(read_error(fmt::format("a {}\u00d7{} picture needs more than {} MiB to decode.", width, height,
                                                      limits.max_alloc_bytes >> 20)));
    return {};
}

std::expected<Reader, std::string> sniff_format(std::span<const std::uint8_t> bytes) {
    if (starts_with(bytes, "\x89PNG\r\n\x1a\n")) return &read_png;
    if (starts_with(bytes, "\xff\xd8\xff")) return &read_jpeg;
    // Bytes 4 to 7 hold the RIFF size, so they are skipped and WEBP is matched at offset 8.
    if (starts_with(bytes, "RIFF") && starts_with(bytes, "WEBP", 8)) return &read_webp;
    if (starts_with(bytes, "BM")) return &read_bmp;
    if (starts_with(bytes, "GIF8")) return std::unexpected(read_error("GIF files are read as animations, not as pictures."));
    return std::unexpected(read_error("the format is not PNG, JPEG, WebP or BMP."));
}

}  // namespace pexlor::core::picture
