#include "core/bench/bench_pictures.hpp"

#include <gif_lib.h>

#include <cstdlib>

namespace pexlor::core::bench {
namespace {

namespace fx = fixtures;

int write_to_vector(GifFileType* gif, const GifByteType* bytes, int length) {
    auto& out = *static_cast<fx::Bytes*>(gif->UserData);
    out.insert(out.end(), bytes, bytes + length);
    return length;
}

// 200 frames on a 256 x 256 screen from giflib's own LZW encoder, 40 ms a
// frame. `index_at(frame, x, y)` gives each frame's pixels.
template <class IndexAt>
fx::Bytes encode_gif(int left, int top, int size, int disposal, int transparent, IndexAt index_at) {
    fx::Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, &write_to_vector, &error);
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = {static_cast<GifByteType>(i * 4), static_cast<GifByteType>(255 - i * 3), static_cast<GifByteType>(i * 7)};
    ColorMapObject* palette = GifMakeMapObject(256, colours);
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, 256, 256, 8, 0, palette);
    std::vector<GifPixelType> row(static_cast<std::size_t>(size));
    for (int frame = 0; frame < 200; ++frame) {
        GraphicsControlBlock control{disposal, false, 4, transparent};
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);
        const bool moves = size < 256;
        const int x0 = left + (moves ? frame % 32 : 0), y0 = top + (moves ? frame % 24 : 0);
        EGifPutImageDesc(gif, x0, y0, size, size, false, nullptr);
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) row[static_cast<std::size_t>(x)] = index_at(frame, x, y);
            EGifPutLine(gif, row.data(), size);
        }
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(palette);
    return out;
}

}  // namespace

// Whole-screen frames: a 64-colour moving pattern with a crosshair-like cross.
const fx::Bytes& animated_gif() {
    static const fx::Bytes file = encode_gif(0, 0, 256, DISPOSAL_UNSPECIFIED, NO_TRANSPARENT_COLOR, [](int frame, int x, int y) {
        const bool cross = std::abs(x - 128) < 3 || std::abs(y - 128) < 3;
        return cross ? 255 : static_cast<GifPixelType>((((x + frame) >> 3) ^ ((y - frame) >> 3)) & 63);
    });
    return file;
}

// A 160 x 160 ring with a transparent inside and outside, moving a little
// each frame, every frame cleared by disposal 2: what an animated crosshair
// usually is.
const fx::Bytes& sprite_gif() {
    static const fx::Bytes file = encode_gif(32, 32, 160, DISPOSE_BACKGROUND, 0, [](int frame, int x, int y) {
        const int dx = x - 80, dy = y - 80, d2 = dx * dx + dy * dy;
        return d2 >= 50 * 50 && d2 <= 70 * 70 ? static_cast<GifPixelType>(1 + (frame + x / 8) % 200) : GifPixelType{0};
    });
    return file;
}

// A photo-sized 6000 x 4000 RGB picture with smooth gradients.
namespace {
std::vector<std::uint8_t> large_rgb() {
    const std::uint32_t w = 6000, h = 4000;
    std::vector<std::uint8_t> rgb(std::size_t{w} * h * 3);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = &rgb[(std::size_t{y} * w + x) * 3];
            p[0] = static_cast<std::uint8_t>(x * 255 / w);
            p[1] = static_cast<std::uint8_t>(y * 255 / h);
            p[2] = static_cast<std::uint8_t>((x / 50 + y / 50) % 2 ? 200 : 40);
        }
    return rgb;
}
}  // namespace

const fx::Bytes& large_jpeg() {
    static const fx::Bytes file = fx::jpeg_file(6000, 4000, 3, large_rgb(), 90);
    return file;
}
const fx::Bytes& large_png() {
    static const fx::Bytes file = fx::png_file(6000, 4000, 3, large_rgb());
    return file;
}

}  // namespace pexlor::core::bench
