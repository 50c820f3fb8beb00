/*
 * Serialises RGBA frames into static or animated Windows cursor files held in byte vectors. Both
 * writers validate their input with check_cursor_frame before anything is encoded, then turn
 * pixels into bitmaps with encode_cursor_dib. Each bitmap is built before its directory entry is
 * written, because the entry stores the bitmap's size and offset. The static writer puts one
 * directory ahead of all its bitmaps, while the animated writer wraps each frame as a complete
 * one-image cursor file inside an "icon" chunk. The put helpers append at the end, so the order of
 * calls is the byte layout.
 */
#include "core/cursor/cursor_file.hpp"

#include <algorithm>
#include <limits>

namespace pexlor::core {
namespace {

constexpr std::uint32_t kMaxSide = 256;
constexpr std::size_t kMaxAnimatedFrames = 200;
constexpr std::size_t kDibHeaderSize = 40;
constexpr std::size_t kDirectoryEntrySize = 16;
constexpr std::size_t kFileHeaderSize = 6;
constexpr std::uint16_t kResourceTypeCursor = 2;

void put_u8(std::vector<std::uint8_t>& out, std::uint8_t value) { out.push_back(value); }

void put_u16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void put_code(std::vector<std::uint8_t>& out, std::string_view code) {
    for (std::size_t i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(i < code.size() ? code[i] : ' '));
}

// Patches a value in place; the four bytes from `at` on must already exist.
void overwrite_u32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// One bit per pixel, rounded up to whole 32-bit words: width 32 gives 63 / 32 * 4 = 4 bytes, width
// 33 gives 64 / 32 * 4 = 8.
std::size_t mask_row_bytes(std::uint32_t width) { return (std::size_t{width} + 31) / 32 * 4; }

// A 32 x 32 image takes 40 + (128 + 4) * 32 = 4264 bytes. Used for reserving only; sizes stored in
// files come from the finished bitmaps.
std::size_t dib_size(std::uint32_t width, std::uint32_t height) {
    return kDibHeaderSize + (std::size_t{width} * 4 + mask_row_bytes(width)) * height;
}

// A directory side byte: 256 does not fit a byte and is written as 0.
std::uint8_t side_byte(std::uint32_t side) { return side >= kMaxSide ? 0 : static_cast<std::uint8_t>(side); }

// In a cursor the hotspot takes the two 16-bit fields where an icon keeps planes and bit depth.
// `bitmap_offset` counts from the start of the cursor file holding the entry, which in an
// animation is the embedded file.
void put_directory_entry(std::vector<std::uint8_t>& out, std::uint32_t width, std::uint32_t height,
                         std::uint32_t hotspot_x, std::uint32_t hotspot_y, std::size_t bitmap_size,
                         std::size_t bitmap_offset) {
    put_u8(out, side_byte(width));
    put_u8(out, side_byte(height));
    put_u8(out, 0);  // colour count
    put_u8(out, 0);  // reserved
    put_u16(out, static_cast<std::uint16_t>(hotspot_x));
    put_u16(out, static_cast<std::uint16_t>(hotspot_y));
    put_u32(out, static_cast<std::uint32_t>(bitmap_size));
    put_u32(out, static_cast<std::uint32_t>(bitmap_offset));
}

void put_file_header(std::vector<std::uint8_t>& out, std::uint16_t image_count) {
    put_u16(out, 0);
    put_u16(out, kResourceTypeCursor);
    put_u16(out, image_count);
}

// Sixtieths of a second, rounded, at least 1; 64-bit so no delay overflows.
std::uint32_t display_time(std::uint32_t delay_ms) {
    // Adding 500 rounds to nearest: 25 ms gives 2000 / 1000 = 2 and 100 ms gives 6500 / 1000 = 6.
    // A delay of 0 comes out as 0 and is raised to 1.
    const std::uint64_t jiffies = (std::uint64_t{delay_ms} * 60 + 500) / 1000;
    return static_cast<std::uint32_t>(std::max<std::uint64_t>(1, jiffies));
}

}  // namespace

std::expected<void, std::string> check_cursor_frame(std::uint32_t width, std::uint32_t height,
                                                    std::size_t byte_count, std::uint32_t hotspot_x,
                                                    std::uint32_t hotspot_y) {
    if (width == 0 || height == 0) return std::unexpected("The cursor has no pixels.");
    if (width > kMaxSide || height > kMaxSide)
        return std::unexpected("The cursor is too large (max 256\u00d7256).");
    // The side limits are tested first, so this product is at most 256 * 256 * 4 = 262144 and
    // cannot overflow.
    const std::size_t expected = std::size_t{width} * height * 4;
    if (byte_count != expected)
        return std::unexpected("The cursor pixel buffer is " + std::to_string(byte_count) + " bytes, expected " +
                               std::to_string(expected) + ".");
    if (hotspot_x >= width || hotspot_y >= height) return std::unexpected("The cursor hotspot is outside the image.");
    return {};
}

std::vector<std::uint8_t> encode_cursor_dib(std::uint32_t width, std::uint32_t height,
                                            std::span<const std::uint8_t> rgba) {
    const std::size_t row_pixels_bytes = std::size_t{width} * 4;
    const std::size_t mask_row = mask_row_bytes(width);
    std::vector<std::uint8_t> out;
    out.reserve(dib_size(width, height));

    put_u32(out, static_cast<std::uint32_t>(kDibHeaderSize));
    put_u32(out, width);
    put_u32(out, height * 2);  // colour bitmap and mask stacked
    put_u16(out, 1);           // planes
    put_u16(out, 32);          // bits per pixel
    put_u32(out, 0);           // uncompressed
    put_u32(out, static_cast<std::uint32_t>((row_pixels_bytes + mask_row) * height));
    for (int i = 0; i < 4; ++i) put_u32(out, 0);  // resolutions and colour counts

    // Testing before decrementing lets the unsigned counter run from height - 1 down to 0 and stop
    // without wrapping inside the body.
    for (std::size_t y = height; y-- > 0;) {
        const std::uint8_t* row = rgba.data() + y * row_pixels_bytes;
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint8_t* p = row + x * 4;
            out.insert(out.end(), {p[2], p[1], p[0], p[3]});
        }
    }
    // A mask bit is set only where alpha is exactly 0; partly transparent pixels keep a 0 bit. The
    // leftmost pixel is the highest bit, so x = 10 sets 0x20 in byte 1 of its row. The zero fill
    // also clears the padding bits.
    for (std::size_t y = height; y-- > 0;) {
        const std::size_t start = out.size();
        out.resize(start + mask_row, 0);
        const std::uint8_t* row = rgba.data() + y * row_pixels_bytes;
        for (std::size_t x = 0; x < width; ++x)
            if (row[x * 4 + 3] == 0) out[start + x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
    }
    return out;
}

void write_riff_chunk(std::vector<std::uint8_t>& out, std::string_view code,
                      std::span<const std::uint8_t> data) {
    put_code(out, code);
    // The size field leaves out the pad byte: 3 data bytes store size 3 but take 8 + 3 + 1 = 12
    // bytes.
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() % 2 != 0) out.push_back(0);
}

std::expected<std::vector<std::uint8_t>, std::string> write_cursor_file(
    std::span<const CursorFileImage> images) {
    if (images.empty()) return std::unexpected("The cursor has no images.");
    // The image count is a 16-bit field.
    if (images.size() > std::numeric_limits<std::uint16_t>::max())
        return std::unexpected("The cursor has too many images (max 65535).");
    // Every image is checked before the first is encoded, so one bad image means no output.
    // Messages count from 1.
    for (std::size_t i = 0; i < images.size(); ++i) {
        const CursorFileImage& image = images[i];
        if (auto checked = check_cursor_frame(image.width, image.height, image.pixels.size(), image.hotspot_x,
                                              image.hotspot_y);
            !checked)
            return std::unexpected("Image " + std::to_string(i + 1) + ": " + checked.error());
    }

    std::vector<std::vector<std::uint8_t>> bitmaps;
    bitmaps.reserve(images.size());
    for (const CursorFileImage& image : images)
        bitmaps.push_back(encode_cursor_dib(image.width, image.height, image.pixels));

    std::size_t total = kFileHeaderSize + kDirectoryEntrySize * images.size();
    for (const auto& bitmap : bitmaps) total += bitmap.size();
    std::vector<std::uint8_t> out;
    out.reserve(total);

    put_file_header(out, static_cast<std::uint16_t>(images.size()));
    // The first bitmap begins right after the directory: for two images at 6 + 16 * 2 = 38, the
    // second at 38 plus the first one's size. The bitmaps must be appended below in this same
    // order, or the entries would point at the wrong data.
    std::size_t offset = kFileHeaderSize + kDirectoryEntrySize * images.size();
    for (std::size_t i = 0; i < images.size(); ++i) {
        const CursorFileImage& image = images[i];
        put_directory_entry(out, image.width, image.height, image.hotspot_x, image.hotspot_y, bitmaps[i].size(),
                            offset);
        offset += bitmaps[i].size();
    }
    for (const auto& bitmap : bitmaps) out.insert(out.end(), bitmap.begin(), bitmap.end());
    return out;
}

std::expected<std::vector<std::uint8_t>, std::string> write_animated_cursor(
    std::uint32_t width, std::uint32_t height, std::span<const RgbaFrame> frames, std::uint32_t hotspot_x,
    std::uint32_t hotspot_y) {
    if (frames.empty()) return std::unexpected("The cursor has no frames.");
    if (frames.size() > kMaxAnimatedFrames) return std::unexpected("The cursor has too many frames (max 200).");
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (auto checked = check_cursor_frame(width, height, frames[i].pixels.size(), hotspot_x, hotspot_y); !checked)
            return std::unexpected("Frame " + std::to_string(i + 1) + ": " + checked.error());

    std::vector<std::uint8_t> list{'f', 'r', 'a', 'm'};
    list.reserve(4 + frames.size() * (8 + kFileHeaderSize + kDirectoryEntrySize + dib_size(width, height)));
    std::vector<std::uint8_t> icon;
    // Offsets restart in each embedded file, so every frame's bitmap sits at 6 + 16 = 22 and every
    // entry repeats the shared hotspot.
    for (const RgbaFrame& frame : frames) {
        const std::vector<std::uint8_t> bitmap = encode_cursor_dib(width, height, frame.pixels);
        icon.clear();
        put_file_header(icon, 1);
        put_directory_entry(icon, width, height, hotspot_x, hotspot_y, bitmap.size(),
                            kFileHeaderSize + kDirectoryEntrySize);
        icon.insert(icon.end(), bitmap.begin(), bitmap.end());
        write_riff_chunk(list, "icon", icon);
    }

    std::vector<std::uint8_t> rates;
    for (const RgbaFrame& frame : frames) put_u32(rates, display_time(frame.delay_ms));

    std::vector<std::uint8_t> header;
    const auto count = static_cast<std::uint32_t>(frames.size());
    // Nine 32-bit fields, 36 bytes: own size, frame count, step count, width, height, bit depth,
    // planes, default display time and flags, where 1 marks frames stored in icon format. Steps
    // equal frames because no sequence chunk is written. front() relies on the empty check above.
    for (std::uint32_t value : {36u, count, count, 0u, 0u, 32u, 1u, display_time(frames.front().delay_ms), 1u})
        put_u32(header, value);

    std::vector<std::uint8_t> out;
    out.reserve(12 + 8 + header.size() + 8 + rates.size() + 8 + list.size());
    put_code(out, "RIFF");
    put_u32(out, 0);  // filled in once the size is known
    put_code(out, "ACON");
    write_riff_chunk(out, "anih", header);
    write_riff_chunk(out, "rate", rates);
    write_riff_chunk(out, "LIST", list);
    // The RIFF size excludes the code and the size field itself, hence minus 8. A single 32 x 32
    // frame makes a 4374-byte file that stores 4366 here.
    overwrite_u32(out, 4, static_cast<std::uint32_t>(out.size() - 8));
    return out;
}

}  // namespace pexlor::core
