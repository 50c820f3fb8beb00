/*
 * Builds picture files as byte vectors, so a caller can feed decoders without files on disk. PNG,
 * JPEG and WebP pictures can go through libpng, TurboJPEG and libwebp, while BMP, GIF and some PNG
 * files are assembled field by field with small append helpers. Functions share no state: each
 * fills its own output and returns it. Two functions take a finished JPEG instead and edit a copy
 * of it. When a library call reports failure the functions throw std::runtime_error, and the index
 * and sample sizes are mostly left to the caller to get right.
 */
#include "core/tests/support/picture_fixtures.hpp"

#include <png.h>
#include <turbojpeg.h>
#include <webp/encode.h>

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string_view>

namespace pexlor::core::fixtures {

// Bitwise, without a lookup table. The register starts as all ones and is inverted at the end, so
// empty input gives 0.
std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const std::uint8_t byte : bytes) {
        crc ^= byte;
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

namespace {

// Little-endian, as BMP, GIF and stored deflate blocks need. Bits above the low 16 are dropped.
void put16(Bytes& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void put32(Bytes& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}
// Most significant byte first, the order of PNG's integers and of zlib's checksum: 13 becomes 0,
// 0, 0, 13.
void put32_be(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}
// One byte at a time: g++ 12 warns falsely (stringop-overflow) on a range insert into an empty vector.
void put(Bytes& out, std::string_view text) {
    // A literal passed as text ends at its first zero byte, so fields containing zeros have to be
    // written by the other helpers.
    for (const char c : text) out.push_back(static_cast<std::uint8_t>(c));
}

// Bits for a palette of n entries (at least 1: a GIF table has 2^bits entries).
int palette_bits(std::size_t entries) { return std::max(1, static_cast<int>(std::bit_width(std::max<std::size_t>(entries, 2) - 1))); }

void put_palette(Bytes& out, const std::vector<Rgb>& palette) {
    // A GIF header stores only the exponent of the table size, so the table must be filled up to
    // it: 5 colours need 3 bits, giving 8 entries, the last 3 black.
    const std::size_t size = std::size_t{1} << palette_bits(palette.size());
    for (std::size_t i = 0; i < size; ++i) {
        const Rgb colour = i < palette.size() ? palette[i] : Rgb{0, 0, 0};
        out.insert(out.end(), colour.begin(), colour.end());
    }
}

// LZW that clears the table before it would grow, so every code has the
// minimum code size + 1 bits.
void put_lzw(Bytes& out, const std::vector<std::uint8_t>& indices, int min_code_size) {
    // For a code size of 2 the codes 0 to 3 are indices, 4 clears, 5 ends, and each code takes 3
    // bits. Indices must be below clear, and the code size at least 2, or the clearing interval
    // below falls to nothing. gif_file ensures both.
    const std::uint32_t clear = 1u << min_code_size, end = clear + 1;
    const int width = min_code_size + 1;
    Bytes packed;
    std::uint32_t accumulator = 0;
    int bits = 0;
    const auto emit = [&](std::uint32_t code) {
        // Codes are packed from the low bit up. At most 7 bits wait from earlier codes, so the
        // accumulator has ample room for a new one.
        accumulator |= code << bits;
        bits += width;
        while (bits >= 8) {
            packed.push_back(static_cast<std::uint8_t>(accumulator));
            accumulator >>= 8;
            bits -= 8;
        }
    };
    emit(clear);
    std::uint32_t since_clear = 0;
    for (const std::uint8_t index : indices) {
        // A decoder adds an entry for each index after the first since a clear, starting at clear
        // + 2. With a code size of 2, two indices fill only entry 6; clearing then keeps it from
        // reaching 8 entries and switching to 4-bit codes.
        if (since_clear == clear - 2) {
            emit(clear);
            since_clear = 0;
        }
        emit(index);
        ++since_clear;
    }
    emit(end);
    // The last codes rarely end on a byte boundary; the unused high bits stay zero.
    if (bits > 0) packed.push_back(static_cast<std::uint8_t>(accumulator));
    out.push_back(static_cast<std::uint8_t>(min_code_size));
    // A sub-block's length is a single byte, so the data is cut into pieces of at most 255: 600
    // bytes become 255, 255 and 90. A zero length then ends the list.
    for (std::size_t at = 0; at < packed.size(); at += 255) {
        const std::size_t length = std::min<std::size_t>(255, packed.size() - at);
        out.push_back(static_cast<std::uint8_t>(length));
        out.insert(out.end(), packed.begin() + static_cast<std::ptrdiff_t>(at), packed.begin() + static_cast<std::ptrdiff_t>(at + length));
    }
    out.push_back(0);
}

}  // namespace

// The samples must hold width * height * channels bytes in rows without padding; their count isn't
// checked. Any channel count other than 1, 2 or 3 is taken as RGBA.
Bytes png_file(std::uint32_t width, std::uint32_t height, int channels, std::span<const std::uint8_t> samples) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = channels == 1 ? PNG_FORMAT_GRAY : channels == 2 ? PNG_FORMAT_GA : channels == 3 ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no buffer this call only measures the file and stores the size needed; the second call
    // does the writing.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, samples.data(), 0, nullptr)) throw std::runtime_error(image.message);
    Bytes out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, samples.data(), 0, nullptr)) throw std::runtime_error(image.message);
    out.resize(size);
    return out;
}

namespace {

// libpng hands over the file in pieces. The I/O pointer is the vector given to png_set_write_fn,
// and each piece is appended to it.
void write_to_bytes(png_structp png, png_bytep data, std::size_t length) {
    auto& out = *static_cast<Bytes*>(png_get_io_ptr(png));
    out.insert(out.end(), data, data + length);
}

// Nothing with a destructor here: libpng leaves by longjmp on an error.
bool write_png(png_structp png, png_infop info, const PngLayout& layout, Bytes& out, png_bytepp rows, std::vector<png_color>& palette) {
    // Must come before the libpng calls below: an error in any of them jumps back here with a
    // nonzero value. The vectors belong to the caller, so they are still destroyed normally.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, &out, &write_to_bytes, nullptr);
    png_set_IHDR(png, info, layout.width, layout.height, layout.bit_depth, layout.colour_type,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Palette and transparency have to be set before png_write_info, which writes the chunks that
    // precede the image data.
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!layout.transparency.empty()) {
        png_color_16 colour{};
        const auto& t = layout.transparency;
        // Joins two big-endian bytes, so 0x01, 0x02 gives 258. Grey therefore needs 2 bytes of
        // transparency and RGB needs 6.
        const auto word = [&](std::size_t at) { return static_cast<png_uint_16>(t[at] << 8 | t[at + 1]); };
        if (layout.colour_type == PNG_COLOR_TYPE_GRAY) colour.gray = word(0);
        if (layout.colour_type == PNG_COLOR_TYPE_RGB) colour.red = word(0), colour.green = word(2), colour.blue = word(4);
        // For a palette picture the bytes are one alpha value per entry, from entry 0 on; for grey
        // and RGB the single colour counts instead.
        png_set_tRNS(png, info, layout.colour_type == PNG_COLOR_TYPE_PALETTE ? t.data() : nullptr, static_cast<int>(t.size()), &colour);
    }
    png_write_info(png, info);
    // Makes the Adam7 passes itself, so the rows are complete picture rows even when the layout is
    // interlaced.
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

}  // namespace

Bytes png_encoded(const PngLayout& layout, std::span<const std::uint8_t> stored_rows) {
    const int channels = layout.colour_type == 0 || layout.colour_type == 3 ? 1 : layout.colour_type == 4 ? 2 : layout.colour_type == 2 ? 3 : 4;
    // Rounded up to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes.
    const std::size_t stride = (std::size_t{layout.width} * static_cast<unsigned>(channels * layout.bit_depth) + 7) / 8;
    // The row pointers below are computed from the stride alone, so a wrong size would send libpng
    // outside the span.
    if (stored_rows.size() != stride * layout.height) throw std::runtime_error("png_encoded: rows of the wrong size");
    std::vector<png_bytep> rows(layout.height);
    // libpng's row type isn't const, hence the cast.
    for (std::uint32_t y = 0; y < layout.height; ++y) rows[y] = const_cast<png_bytep>(stored_rows.data() + stride * y);
    std::vector<png_color> palette;
    for (const auto& [r, g, b] : layout.palette) palette.push_back({r, g, b});
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    Bytes out;
    const bool written = info && write_png(png, info, layout, out, rows.data(), palette);
    // Freed before the result is checked, so the throw below leaks neither struct.
    png_destroy_write_struct(&png, &info);
    if (!written) throw std::runtime_error("png_encoded: libpng refused the picture");
    return out;
}

Bytes png_header_only(std::uint32_t width, std::uint32_t height) {
    Bytes out;
    put(out, "\x89PNG\r\n\x1a\n");
    // Counts only the data: two 4-byte sizes and 5 single bytes. The chunk's type and CRC aren't
    // included.
    put32_be(out, 13);
    Bytes chunk;
    put(chunk, "IHDR");
    put32_be(chunk, width);
    put32_be(chunk, height);
    // 8 bits per sample, colour type 6 (RGBA), then the default compression and filter methods and
    // no interlacing.
    chunk.insert(chunk.end(), {8, 6, 0, 0, 0});
    out.insert(out.end(), chunk.begin(), chunk.end());
    // A PNG CRC covers type and data but not the length, which is why the chunk is gathered
    // separately.
    put32_be(out, crc32(chunk));
    // The start of an IDAT: libpng reads the header up to here.
    put32_be(out, 2);
    // The data is just a two-byte zlib header, with no compressed pixels after it and no IEND.
    const std::uint8_t idat[] = {'I', 'D', 'A', 'T', 0x78, 0x01};
    out.insert(out.end(), std::begin(idat), std::end(idat));
    put32_be(out, crc32(idat));
    return out;
}

// Reads exactly stride * height bytes of samples, so the span must hold at least that many. Sizes
// and formats go into the header unchecked.
Bytes png_raw_file(std::uint32_t width, std::uint32_t height, int bit_depth, int colour_type, std::span<const std::uint8_t> samples,
                   std::optional<std::uint32_t> gamma) {
    const auto chunk = [](Bytes& out, std::string_view type, const Bytes& data) {
        put32_be(out, static_cast<std::uint32_t>(data.size()));
        Bytes body;
        put(body, type);
        body.insert(body.end(), data.begin(), data.end());
        out.insert(out.end(), body.begin(), body.end());
        put32_be(out, crc32(body));
    };
    const int channels = colour_type == 0 || colour_type == 3 ? 1 : colour_type == 4 ? 2 : colour_type == 2 ? 3 : 4;
    const std::size_t stride = (std::size_t{width} * static_cast<unsigned>(channels * bit_depth) + 7) / 8;
    Bytes raw;  // each row behind its filter byte 0
    for (std::uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), samples.begin() + static_cast<std::ptrdiff_t>(y * stride), samples.begin() + static_cast<std::ptrdiff_t>((y + 1) * stride));
    }
    Bytes zlib{0x78, 0x01};
    // A stored block has a 16-bit length, hence 65535 at most: 70000 bytes become blocks of 65535
    // and 4465. The test for at == 0 still writes one empty final block when there are no rows.
    for (std::size_t at = 0; at == 0 || at < raw.size(); at += 65535) {
        const std::size_t length = std::min<std::size_t>(65535, raw.size() - at);
        // The low bit marks the last block, and the zero bits above it mean stored data. Stored
        // blocks end on a byte boundary, so the header can be a byte of its own.
        zlib.push_back(at + length >= raw.size() ? 1 : 0);
        put16(zlib, static_cast<std::uint32_t>(length));
        // Deflate repeats the length as its complement, and a decoder rejects the block if the two
        // disagree.
        put16(zlib, static_cast<std::uint32_t>(~length & 0xFFFF));
        zlib.insert(zlib.end(), raw.begin() + static_cast<std::ptrdiff_t>(at), raw.begin() + static_cast<std::ptrdiff_t>(at + length));
    }
    std::uint32_t a = 1, b = 0;
    // Adler-32 over the uncompressed bytes, filter bytes included. The order matters, since b adds
    // the a just updated: a single zero byte gives a = 1, b = 1.
    for (const std::uint8_t byte : raw) a = (a + byte) % 65521, b = (b + a) % 65521;
    put32_be(zlib, (b << 16) | a);

    Bytes out;
    put(out, "\x89PNG\r\n\x1a\n");
    Bytes header;
    put32_be(header, width);
    put32_be(header, height);
    header.insert(header.end(), {static_cast<std::uint8_t>(bit_depth), static_cast<std::uint8_t>(colour_type), 0, 0, 0});
    chunk(out, "IHDR", header);
    // gAMA has to stand before the image data.
    if (gamma) {
        Bytes value;
        put32_be(value, *gamma);
        chunk(out, "gAMA", value);
    }
    chunk(out, "IDAT", zlib);
    chunk(out, "IEND", {});
    return out;
}

// Colour is stored at half resolution in both directions (4:2:0) and compression is lossy, so
// decoded samples only approximate the input. Any channel count but 1 is read as RGB.
Bytes jpeg_file(std::uint32_t width, std::uint32_t height, int channels, std::span<const std::uint8_t> samples, int quality,
                bool progressive) {
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const bool grey = channels == 1;
    // A null buffer with size 0 makes TurboJPEG allocate the output, which tjFree must release.
    // The pitch of 0 means rows without padding.
    const int result = tjCompress2(handle, samples.data(), static_cast<int>(width), 0, static_cast<int>(height), grey ? TJPF_GRAY : TJPF_RGB,
                                   &jpeg, &size, grey ? TJSAMP_GRAY : TJSAMP_420, quality, progressive ? TJFLAG_PROGRESSIVE : 0);
    Bytes out;
    if (result == 0) out.assign(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(handle);
    if (result != 0) throw std::runtime_error("tjCompress2 failed");
    return out;
}

Bytes with_jpeg_size(Bytes jpeg, std::uint16_t width, std::uint16_t height) {
    // Starts after the two-byte start marker and steps from segment to segment. A segment's length
    // counts its own two bytes but not the marker's, hence the extra 2: a length of 16 moves on by
    // 18.
    for (std::size_t at = 2; at + 9 < jpeg.size();) {
        const std::uint8_t marker = jpeg[at + 1];
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            // After marker, length and the precision byte comes the height, then the width, both
            // big-endian.
            jpeg[at + 5] = static_cast<std::uint8_t>(height >> 8);
            jpeg[at + 6] = static_cast<std::uint8_t>(height);
            jpeg[at + 7] = static_cast<std::uint8_t>(width >> 8);
            jpeg[at + 8] = static_cast<std::uint8_t>(width);
            return jpeg;
        }
        at += 2 + ((std::size_t{jpeg[at + 2]} << 8) | jpeg[at + 3]);
    }
    throw std::runtime_error("no JPEG frame header");
}

// Needs at least two scans, as the second damage goes into the scan header following the first
// scan. The lambdas hold jpeg by reference and work with offsets, so they stay valid after the
// insert moves the bytes.
Bytes jpeg_warning_then_error(Bytes jpeg) {
    const auto segment_end = [&](std::size_t at) { return at + 2 + ((std::size_t{jpeg[at + 2]} << 8) | jpeg[at + 3]); };
    // The marker after a scan's entropy data: an 0xFF not followed by 0 or a restart marker.
    const auto after_scan = [&](std::size_t at) {
        // Entropy data has no length field, so its end has to be searched for byte by byte.
        for (at = segment_end(at); at + 1 < jpeg.size(); ++at)
            if (jpeg[at] == 0xFF && jpeg[at + 1] != 0 && (jpeg[at + 1] < 0xD0 || jpeg[at + 1] > 0xD7)) return at;
        throw std::runtime_error("a scan without an end");
    };
    // Skips the start marker, then walks the segments up to the first scan header (0xDA).
    std::size_t at = 2;
    while (jpeg[at + 1] != 0xDA) at = segment_end(at);
    const std::size_t junk_at = after_scan(at);
    jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(junk_at), 16, 0x12);
    // The marker found above now sits 16 bytes further on; the search for the next scan resumes
    // there.
    at = junk_at + 16;
    while (jpeg[at + 1] != 0xDA) at = segment_end(at);
    // The component count is at offset 4, followed by two bytes per component: with one component
    // the parameters begin at at + 7.
    const std::size_t parameters = at + 5 + 2 * std::size_t{jpeg[at + 4]};  // Ss, Se, Ah/Al
    jpeg[parameters + 1] = jpeg[parameters] == 0 ? 1 : 0;  // a DC scan with AC coefficients, or Se before Ss
    return jpeg;
}

Bytes webp_lossless_file(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
    WebPConfig config;
    WebPPicture picture;
    // Both initialisers check that header and library agree, and fill in the defaults that the
    // lines below adjust.
    if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) throw std::runtime_error("libwebp version mismatch");
    config.lossless = 1;
    config.exact = 1;  // keep the colour of transparent pixels
    // Keeps the pixels as ARGB; the YUV form would lose colour before the lossless encoder saw
    // them.
    picture.use_argb = 1;
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    // The import allocates according to width and height, so these must be set first.
    const bool ok = WebPPictureImportRGBA(&picture, rgba.data(), static_cast<int>(width * 4)) && WebPEncode(&config, &picture);
    // Copied before the writer's memory is released, and the result is checked only after both are
    // freed.
    Bytes out(writer.mem, writer.mem + writer.size);
    WebPPictureFree(&picture);
    WebPMemoryWriterClear(&writer);
    if (!ok) throw std::runtime_error("WebPEncode failed");
    return out;
}

Bytes bmp_header_only(std::int32_t width, std::int32_t height) {
    // BMP rows are padded to a multiple of 4 bytes: 5 pixels make 15 bytes, stored as 16.
    const std::uint32_t row = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
    // A negative height marks a top-down picture. It is kept in the header, while the image size
    // uses its magnitude.
    const std::uint32_t image_size = row * static_cast<std::uint32_t>(height < 0 ? -height : height);
    Bytes out;
    put(out, "BM");
    // 54 is the 14-byte file header plus the 40-byte info header, and so also the offset of the
    // pixels.
    put32(out, 54 + image_size);
    put32(out, 0);
    put32(out, 54);
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(width));
    put32(out, static_cast<std::uint32_t>(height));
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);
    put32(out, image_size);
    put32(out, 2835);
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    return out;
}

Bytes bmp_file(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgb) {
    Bytes out = bmp_header_only(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
    const std::uint32_t padding = ((width * 3 + 3) & ~3u) - width * 3;
    // The test runs before the decrement takes effect, so the unsigned counter visits height - 1
    // down to 0 and a height of 0 writes nothing.
    for (std::uint32_t y = height; y-- > 0;) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t* pixel = &rgb[(std::size_t{y} * width + x) * 3];
            // BMP stores blue first.
            out.insert(out.end(), {pixel[2], pixel[1], pixel[0]});
        }
        out.insert(out.end(), padding, 0);
    }
    return out;
}

Bytes bmp_palette_file(std::uint32_t width, std::uint32_t height, const std::vector<std::array<std::uint8_t, 3>>& palette,
                       std::span<const std::uint8_t> indices) {
    const std::uint32_t row = (width + 3) & ~3u;
    const auto palette_bytes = static_cast<std::uint32_t>(palette.size() * 4);
    Bytes out;
    put(out, "BM");
    put32(out, 54 + palette_bytes + row * height);
    put32(out, 0);
    // The palette lies between headers and pixels, so the pixel offset grows by 4 bytes per entry.
    put32(out, 54 + palette_bytes);
    put32(out, 40);
    put32(out, width);
    put32(out, height);
    put16(out, 1);
    put16(out, 8);
    put32(out, 0);
    put32(out, row * height);
    put32(out, 2835);
    put32(out, 2835);
    // Tells the reader how many entries the table has, as it may be shorter than 256.
    put32(out, static_cast<std::uint32_t>(palette.size()));
    put32(out, 0);
    for (const auto& colour : palette) out.insert(out.end(), {colour[2], colour[1], colour[0], 0});
    for (std::uint32_t y = height; y-- > 0;) {
        // Indices are copied without comparing them with the palette; only their count, width *
        // height, must be right.
        out.insert(out.end(), indices.begin() + static_cast<std::ptrdiff_t>(y * width), indices.begin() + static_cast<std::ptrdiff_t>((y + 1) * width));
        out.insert(out.end(), row - width, 0);
    }
    return out;
}

// Every channel gets its own slope and offset, so swapped channels or axes show up. Values wrap at
// 256. With seed 1, RGB pixel (0, 0) is 17, 77, 137 and its right neighbour 20, 81, 142.
std::vector<std::uint8_t> pattern(std::uint32_t width, std::uint32_t height, int channels, unsigned seed) {
    std::vector<std::uint8_t> out(std::size_t{width} * height * static_cast<unsigned>(channels));
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                out[(std::size_t{y} * width + x) * static_cast<unsigned>(channels) + static_cast<unsigned>(c)] =
                    static_cast<std::uint8_t>(x * (3 + c) + y * (5 + 2 * c) + seed * 17 + static_cast<unsigned>(c) * 60);
    return out;
}

Bytes gif_file(const GifRecipe& recipe) {
    Bytes out;
    put(out, "GIF89a");
    put16(out, recipe.width);
    put16(out, recipe.height);
    // The top bit announces a global table and the low three bits hold its bit count minus 1, so 5
    // colours give 0xF2. A palette may have at most 256 entries to fit.
    out.push_back(recipe.global_palette ? static_cast<std::uint8_t>(0xF0 | (palette_bits(recipe.global_palette->size()) - 1)) : 0);
    out.push_back(0);
    out.push_back(0);
    if (recipe.global_palette) put_palette(out, *recipe.global_palette);
    for (const GifFrameSpec& frame : recipe.frames) {
        if (frame.graphic_control) {
            out.insert(out.end(), {0x21, 0xF9, 4});
            // Disposal sits in bits 2 to 4 and the transparency flag in bit 0: disposal 1 with a
            // transparent index gives 5.
            out.push_back(static_cast<std::uint8_t>(((frame.disposal & 7) << 2) | (frame.transparent >= 0 ? 1 : 0)));
            put16(out, static_cast<std::uint32_t>(frame.delay_cs));
            // The index byte is present even without transparency; the flag above says whether it
            // counts.
            out.push_back(static_cast<std::uint8_t>(std::max(frame.transparent, 0)));
            out.push_back(0);
        }
        out.push_back(0x2C);
        put16(out, frame.left);
        put16(out, frame.top);
        put16(out, frame.width);
        put16(out, frame.height);
        std::uint8_t flags = frame.interlaced ? 0x40 : 0;
        if (frame.local_palette) flags |= static_cast<std::uint8_t>(0x80 | (palette_bits(frame.local_palette->size()) - 1));
        out.push_back(flags);
        if (frame.local_palette) put_palette(out, *frame.local_palette);
        if (frame.descriptor_only) {
            out.push_back(2);  // the LZW code size, which giflib reads with the descriptor
            // Ends the whole file here: no image data, no later frames and no trailer.
            return out;
        }

        std::vector<std::uint8_t> stream;  // rows in the order the file stores them
        if (frame.interlaced) {
            // Four passes over the rows. For a height of 10 the stored order is 0, 8, then 4, then
            // 2, 6, then 1, 3, 5, 7, 9.
            constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = kStart[pass]; y < frame.height; y += kStep[pass])
                    stream.insert(stream.end(), frame.indices.begin() + y * frame.width, frame.indices.begin() + (y + 1) * frame.width);
        } else {
            stream = frame.indices;
        }
        const std::uint8_t highest = stream.empty() ? 0 : *std::max_element(stream.begin(), stream.end());
        // A local palette takes precedence over the global one; with neither, two entries are
        // assumed.
        const std::size_t palette_size = frame.local_palette ? frame.local_palette->size()
                                         : recipe.global_palette ? recipe.global_palette->size() : 2;
        // Sized for the highest index as well as the palette, so a frame can point past its
        // palette and still be valid LZW: 4 colours with an index of 9 need 10 values, hence 4
        // bits.
        put_lzw(out, stream, std::max(2, palette_bits(std::max<std::size_t>(palette_size, std::size_t{highest} + 1))));
    }
    out.push_back(0x3B);
    return out;
}

// Other fields keep their defaults: a graphic control block, no transparency, no local palette.
// The caller can change them before adding the frame to a recipe.
GifFrameSpec solid_frame(std::uint16_t left, std::uint16_t top, std::uint16_t width, std::uint16_t height, std::uint8_t index) {
    GifFrameSpec frame{.left = left, .top = top, .width = width, .height = height};
    frame.indices.assign(std::size_t{width} * height, index);
    return frame;
}

}  // namespace pexlor::core::fixtures
