// decode_gif and decode_image_512 beside stb_image on the same inputs.
// Each case also reports the peak resident memory one call adds (Linux:
// the high-water mark is reset through /proc/self/clear_refs).
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

#include "core/bench/stb_reference.hpp"
#include "core/gif/gif_decode.hpp"
#include "core/picture/image_decode.hpp"
#include "core/tests/support/picture_fixtures.hpp"

namespace pexlor::core {
namespace {

namespace fx = fixtures;

long status_kib(const std::string& key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    return -1;
}

// Resident memory one call of `work` adds at its peak, in MiB.
double peak_mib(const std::function<void()>& work) {
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = status_kib("VmRSS:");
    work();
    const long peak = status_kib("VmHWM:");
    return before < 0 || peak < 0 ? -1.0 : static_cast<double>(peak - before) / 1024.0;
}

int write_to_vector(GifFileType* gif, const GifByteType* bytes, int length) {
    auto& out = *static_cast<fx::Bytes*>(gif->UserData);
    out.insert(out.end(), bytes, bytes + length);
    return length;
}

// 200 frames of 256 x 256 from giflib's own LZW encoder: a 64-colour moving
// pattern with a crosshair-like cross, 40 ms a frame.
const fx::Bytes& animated_gif() {
    static const fx::Bytes file = [] {
        fx::Bytes out;
        int error = 0;
        GifFileType* gif = EGifOpen(&out, &write_to_vector, &error);
        GifColorType colours[256];
        for (int i = 0; i < 256; ++i) colours[i] = {static_cast<GifByteType>(i * 4), static_cast<GifByteType>(255 - i * 3), static_cast<GifByteType>(i * 7)};
        ColorMapObject* palette = GifMakeMapObject(256, colours);
        EGifSetGifVersion(gif, true);
        EGifPutScreenDesc(gif, 256, 256, 8, 0, palette);
        std::vector<GifPixelType> row(256);
        for (int frame = 0; frame < 200; ++frame) {
            GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 4, NO_TRANSPARENT_COLOR};
            GifByteType extension[4];
            EGifGCBToExtension(&control, extension);
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);
            EGifPutImageDesc(gif, 0, 0, 256, 256, false, nullptr);
            for (int y = 0; y < 256; ++y) {
                for (int x = 0; x < 256; ++x) {
                    const bool cross = std::abs(x - 128) < 3 || std::abs(y - 128) < 3;
                    row[static_cast<std::size_t>(x)] = cross ? 255 : static_cast<GifPixelType>((((x + frame) >> 3) ^ ((y - frame) >> 3)) & 63);
                }
                EGifPutLine(gif, row.data(), 256);
            }
        }
        EGifCloseFile(gif, &error);
        GifFreeMapObject(palette);
        return out;
    }();
    return file;
}

// A photo-sized 6000 x 4000 RGB picture with smooth gradients.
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
const fx::Bytes& large_jpeg() {
    static const fx::Bytes file = fx::jpeg_file(6000, 4000, 3, large_rgb(), 90);
    return file;
}
const fx::Bytes& large_png() {
    static const fx::Bytes file = fx::png_file(6000, 4000, 3, large_rgb());
    return file;
}

template <class Decode>
void run(benchmark::State& state, const fx::Bytes& input, Decode decode) {
    state.counters["peak_MiB"] = peak_mib([&] { benchmark::DoNotOptimize(decode(input)); });
    for (auto _ : state) benchmark::DoNotOptimize(decode(input));
    state.counters["input_KiB"] = static_cast<double>(input.size()) / 1024.0;
}

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(what);
}

void BM_DecodeGif_200x256x256(benchmark::State& state) {
    check(decode_gif(animated_gif()).value().frames.size() == 200, "decode_gif");
    run(state, animated_gif(), [](const fx::Bytes& in) { return decode_gif(in); });
}
void BM_StbGif_200x256x256(benchmark::State& state) {
    check(bench::stb_decode_gif(animated_gif()) == 200, "stb gif");
    run(state, animated_gif(), [](const fx::Bytes& in) { return bench::stb_decode_gif(in); });
}
void BM_DecodeImage512_Jpeg6000x4000(benchmark::State& state) {
    check(decode_image_512(large_jpeg()).value().width == 512, "decode jpeg");
    run(state, large_jpeg(), [](const fx::Bytes& in) { return decode_image_512(in); });
}
void BM_Stb512_Jpeg6000x4000(benchmark::State& state) {
    run(state, large_jpeg(), [](const fx::Bytes& in) { return bench::stb_decode_512(in); });
}
void BM_DecodeImage512_Png6000x4000(benchmark::State& state) {
    check(decode_image_512(large_png()).value().width == 512, "decode png");
    run(state, large_png(), [](const fx::Bytes& in) { return decode_image_512(in); });
}
void BM_Stb512_Png6000x4000(benchmark::State& state) {
    run(state, large_png(), [](const fx::Bytes& in) { return bench::stb_decode_512(in); });
}

BENCHMARK(BM_DecodeGif_200x256x256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StbGif_200x256x256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeImage512_Jpeg6000x4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stb512_Jpeg6000x4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeImage512_Png6000x4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stb512_Png6000x4000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pexlor::core

BENCHMARK_MAIN();
