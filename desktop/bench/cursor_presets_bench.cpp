// cursor_presets renders and encodes eight pictures per call. Side by side:
// the command's whole work, the same pictures without any encoding (the
// drawing's share), and with the PNGs written by stb_image_write instead.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/common/base64.hpp"
#include "core/cursor/cursor.hpp"
#include "core/cursor/cursor_presets.hpp"
#include "desktop/commands/cursor_commands.hpp"

namespace pexlor {
namespace {

// Four keys, each built at two sizes, make the eight pictures; a key added here lengthens both
// picture benchmarks but not the command's, which is passed no list.
constexpr const char* kPresets[] = {"dot", "ring", "crosshair", "pointer"};

// The eight builds of one call, with the encoder's output size summed.
template <class Encode>
void build_all(benchmark::State& state, Encode encode) {
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (const char* key : kPresets) {
            // Looked up once per key and handed unchanged to both sizes.
            const auto [x, y] = core::cursor_preset_hotspot(key);
            for (const auto& [size, outline] : {std::pair{96u, true}, std::pair{256u, false}}) {
                const auto source = core::render_cursor_preset(key, size);
                const auto image = core::build_cursor_frames(
                    *source, {.opacity = 1.0, .hotspot_x = x, .hotspot_y = y, .size = size, .outline_color = 0xFF000000u,
                              .outline = outline, .large_source = true});
                // Summing gives every encoder's result a use, and DoNotOptimize below keeps the
                // total alive, so the compiler cannot drop the work as unused.
                bytes += encode(*image);
            }
        }
        benchmark::DoNotOptimize(bytes);
    }
}

void BM_CursorPresetsCommand(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto answer = desktop::cursor_preset_previews();
        // The dump is inside the timed loop, so turning the answer into JSON text counts as part
        // of the command's work.
        bytes = answer.dump().size();
        benchmark::DoNotOptimize(bytes);
    }
    // Holds the last iteration's size, not a sum over iterations.
    state.counters["answer_bytes"] = static_cast<double>(bytes);
}

void BM_PresetPicturesUnencoded(benchmark::State& state) {
    // Only reads a length, so what is timed is the drawing.
    build_all(state, [](const core::CursorImage& image) { return image.frames.front().pixels.size(); });
}

void append_to(void* context, void* data, int size) {
    auto& out = *static_cast<std::vector<std::uint8_t>*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // Appends, so the PNG comes out whole however many pieces the writer passes.
    out.insert(out.end(), bytes, bytes + size);
}

void BM_PresetPicturesStbPng(benchmark::State& state) {
    build_all(state, [](const core::CursorImage& image) {
        std::vector<std::uint8_t> png;
        const int side = static_cast<int>(image.width);
        // One side serves as width and height, so the picture must be square; rows are tightly
        // packed at four bytes a pixel, 1024 bytes for a side of 256.
        stbi_write_png_to_func(append_to, &png, side, side, 4, image.frames.front().pixels.data(), side * 4);
        // Base64 and the joined string are timed along with the PNG.
        return ("data:image/png;base64," + core::base64_encode(png)).size();
    });
}

BENCHMARK(BM_CursorPresetsCommand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PresetPicturesUnencoded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PresetPicturesStbPng)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pexlor
