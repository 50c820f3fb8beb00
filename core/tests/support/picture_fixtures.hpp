#pragma once
// Small picture files made in memory for tests, fuzz seeds and benchmarks.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pexlor::core::fixtures {

using Bytes = std::vector<std::uint8_t>;

// The CRC-32 of PNG chunks (and of zlib's and gzip's trailers).
std::uint32_t crc32(std::span<const std::uint8_t> bytes);

// channels: 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA; 8-bit samples.
Bytes png_file(std::uint32_t width, std::uint32_t height, int channels, std::span<const std::uint8_t> samples);
// A PNG signature and IHDR (8-bit RGBA) claiming the size, and nothing else.
Bytes png_header_only(std::uint32_t width, std::uint32_t height);
// A PNG written by hand (filter 0, stored deflate): any bit depth and colour
// type, big-endian 16-bit samples, and a gAMA chunk (gamma x 100000) if given.
Bytes png_raw_file(std::uint32_t width, std::uint32_t height, int bit_depth, int colour_type, std::span<const std::uint8_t> samples,
                   std::optional<std::uint32_t> gamma = std::nullopt);
struct PngLayout {
    std::uint32_t width = 0, height = 0;
    int bit_depth = 8;
    int colour_type = 6;  // PNG's: 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
    bool interlaced = false;  // Adam7
    std::vector<std::array<std::uint8_t, 3>> palette;
    std::vector<std::uint8_t> transparency;  // the tRNS chunk's bytes, if any
};
// A PNG written by libpng from rows as the file stores them (samples below
// 8 bits packed, 16-bit ones big-endian), each row padded to a whole byte.
Bytes png_encoded(const PngLayout& layout, std::span<const std::uint8_t> stored_rows);

// channels 1 or 3.
Bytes jpeg_file(std::uint32_t width, std::uint32_t height, int channels, std::span<const std::uint8_t> samples, int quality = 95,
                bool progressive = false);
// A progressive JPEG damaged twice: junk before a marker after the first
// scan (a warning), then a later scan's parameters made invalid (a fatal
// error, before any row is written).
Bytes jpeg_warning_then_error(Bytes progressive);
// The first frame header's size rewritten, the rest of the file kept.
Bytes with_jpeg_size(Bytes jpeg, std::uint16_t width, std::uint16_t height);
Bytes webp_lossless_file(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba);
// 24-bit bottom-up BMP of RGB samples; the header may claim another size.
Bytes bmp_file(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgb);
Bytes bmp_header_only(std::int32_t width, std::int32_t height);
// 8-bit palette BMP, bottom-up; the indices may point past the palette.
Bytes bmp_palette_file(std::uint32_t width, std::uint32_t height, const std::vector<std::array<std::uint8_t, 3>>& palette,
                       std::span<const std::uint8_t> indices);

// Pixels in a simple gradient, the same for a given size and seed.
std::vector<std::uint8_t> pattern(std::uint32_t width, std::uint32_t height, int channels, unsigned seed = 1);

using Rgb = std::array<std::uint8_t, 3>;

struct GifFrameSpec {
    std::uint16_t left = 0, top = 0, width = 0, height = 0;
    std::vector<std::uint8_t> indices;  // width * height, rows top to bottom
    std::optional<std::vector<Rgb>> local_palette;
    bool graphic_control = true;
    int disposal = 0;
    int delay_cs = 0;
    int transparent = -1;
    bool interlaced = false;
    bool descriptor_only = false;  // end the file after this frame's descriptor and code size
};

struct GifRecipe {
    std::uint16_t width = 0, height = 0;
    std::optional<std::vector<Rgb>> global_palette;
    std::vector<GifFrameSpec> frames;
};

// A GIF89a written by hand. Palettes are padded with black to a power of
// two; the image data is valid LZW that never grows its code width.
Bytes gif_file(const GifRecipe& recipe);

// A frame covering a rectangle with one palette index.
GifFrameSpec solid_frame(std::uint16_t left, std::uint16_t top, std::uint16_t width, std::uint16_t height, std::uint8_t index);

}  // namespace pexlor::core::fixtures
