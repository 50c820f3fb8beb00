// decode_gif and decode_image_512 beside stb_image on the same inputs.
// Each case also reports the peak resident memory one call adds (Linux:
// the high-water mark is reset through /proc/self/clear_refs).
//
// The GIF pairs run on equal terms twice: "warm", where the heap keeps what
// a call freed so the next call reuses touched pages, and "fresh", where
// every large block comes from new pages, as a one-off import meets it.
// Before timing, both decoders' canvases are compared byte for byte.
// decode_gif's frames are Base64 text, a third more bytes than stb's
// canvases: "stb + Base64" is the same output made with stb_image. Each
// decode in a process of its own: core_picture_fresh_scenario.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

#include "core/bench/bench_pictures.hpp"
#include "core/bench/stb_reference.hpp"
#include "core/common/base64.hpp"
#include "core/gif/gif_decode.hpp"
#include "core/picture/image_decode.hpp"
#include "core/picture/png_rows.hpp"
#include "core/tests/support/picture_fixtures.hpp"

namespace pexlor::core {
namespace {

namespace fx = fixtures;
using bench::animated_gif;
using bench::large_jpeg;
using bench::large_png;
using bench::sprite_gif;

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

enum class Heap { warm, fresh };

void use_heap(Heap heap) {
    if (heap == Heap::warm) {
        // Everything from the program's heap, nothing given back.
        mallopt(M_MMAP_MAX, 0);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
    } else {
        mallopt(M_MMAP_MAX, 65536);
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        mallopt(M_TRIM_THRESHOLD, 128 * 1024);
        malloc_trim(0);
    }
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

// Our frames, decoded back and laid end to end as stb gives them.
std::vector<std::uint8_t> our_canvases(const fx::Bytes& file) {
    std::vector<std::uint8_t> canvases;
    const GifAnimation animation = decode_gif(file).value();
    for (const auto& frame : animation.frames) {
        const auto pixels = base64_decode(frame.pixels).value();
        canvases.insert(canvases.end(), pixels.begin(), pixels.end());
    }
    return canvases;
}

const fx::Bytes& gif_named(int which) { return which == 0 ? animated_gif() : sprite_gif(); }

// range(0): the GIF (0 whole-screen frames, 1 ring sprite); range(1): the heap (0 warm, 1 fresh).
void BM_DecodeGif(benchmark::State& state) {
    const fx::Bytes& file = gif_named(static_cast<int>(state.range(0)));
    check(our_canvases(file) == bench::stb_gif_canvases(file), "decode_gif and stb differ");
    use_heap(state.range(1) == 0 ? Heap::warm : Heap::fresh);
    run(state, file, [](const fx::Bytes& in) { return decode_gif(in); });
}
void BM_StbGif(benchmark::State& state) {
    const fx::Bytes& file = gif_named(static_cast<int>(state.range(0)));
    check(bench::stb_decode_gif(file) == 200, "stb gif");
    use_heap(state.range(1) == 0 ? Heap::warm : Heap::fresh);
    run(state, file, [](const fx::Bytes& in) { return bench::stb_decode_gif(in); });
}
// stb_image and then the same Base64 of each canvas: decode_gif's output
// made with stb, what a user would have to write to get it.
void BM_StbGifBase64(benchmark::State& state) {
    const fx::Bytes& file = gif_named(static_cast<int>(state.range(0)));
    check(bench::stb_decode_gif_base64(file) == 200, "stb gif base64");
    use_heap(state.range(1) == 0 ? Heap::warm : Heap::fresh);
    run(state, file, [](const fx::Bytes& in) { return bench::stb_decode_gif_base64(in); });
}
// The frame encoding alone: what decode_gif spends beyond decoding.
void BM_Base64_200Canvases(benchmark::State& state) {
    const std::vector<std::uint8_t> canvas = our_canvases(animated_gif());
    use_heap(Heap::warm);
    for (auto _ : state)
        for (std::size_t at = 0; at < canvas.size(); at += 256 * 256 * 4)
            benchmark::DoNotOptimize(base64_encode(std::span(canvas).subspan(at, 256 * 256 * 4)));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * canvas.size()));
}
void BM_DecodeImage512_Jpeg6000x4000(benchmark::State& state) {
    check(decode_image_512(large_jpeg()).value().width == 512, "decode jpeg");
    run(state, large_jpeg(), [](const fx::Bytes& in) { return decode_image_512(in); });
}
void BM_Stb512_Jpeg6000x4000(benchmark::State& state) {
    run(state, large_jpeg(), [](const fx::Bytes& in) { return bench::stb_decode_512(in); });
}
// libpng and zlib alone, every row decoded and nothing scaled: the floor
// under decode_image_512's PNG path.
void BM_LibpngRowsOnly_Png6000x4000(benchmark::State& state) {
    use_heap(Heap::warm);
    run(state, large_png(), [](const fx::Bytes& in) {
        auto png = picture::PngRows::open(in, {UINT32_MAX, UINT32_MAX, 512ull << 20}).value();
        std::vector<std::uint8_t> row(std::size_t{png.width()} * static_cast<unsigned>(png.channels()));
        for (std::uint32_t y = 0; y < png.height(); ++y) check(png.read_row(row).has_value(), "png row");
        return row[0];
    });
}
// range(0): the heap (0 warm, 1 fresh).
void BM_DecodeImage512_Png6000x4000(benchmark::State& state) {
    check(decode_image_512(large_png()).value().width == 512, "decode png");
    use_heap(state.range(0) == 0 ? Heap::warm : Heap::fresh);
    run(state, large_png(), [](const fx::Bytes& in) { return decode_image_512(in); });
}
void BM_Stb512_Png6000x4000(benchmark::State& state) {
    use_heap(state.range(0) == 0 ? Heap::warm : Heap::fresh);
    run(state, large_png(), [](const fx::Bytes& in) { return bench::stb_decode_512(in); });
}

BENCHMARK(BM_DecodeImage512_Jpeg6000x4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stb512_Jpeg6000x4000)->Unit(benchmark::kMillisecond);
// Last: they change how the heap hands out memory.
// Pairs side by side: ours then stb's, for each heap (and GIF).
void png_cases(benchmark::internal::Benchmark* b) { b->ArgNames({"fresh"})->Unit(benchmark::kMillisecond); }
BENCHMARK(BM_DecodeImage512_Png6000x4000)->Apply(png_cases)->Arg(0);
BENCHMARK(BM_Stb512_Png6000x4000)->Apply(png_cases)->Arg(0);
BENCHMARK(BM_LibpngRowsOnly_Png6000x4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeImage512_Png6000x4000)->Apply(png_cases)->Arg(1);
BENCHMARK(BM_Stb512_Png6000x4000)->Apply(png_cases)->Arg(1);
void gif_cases(benchmark::internal::Benchmark* b) { b->ArgNames({"gif", "fresh"})->Unit(benchmark::kMillisecond); }
BENCHMARK(BM_DecodeGif)->Apply(gif_cases)->Args({0, 0});
BENCHMARK(BM_StbGif)->Apply(gif_cases)->Args({0, 0});
BENCHMARK(BM_StbGifBase64)->Apply(gif_cases)->Args({0, 0});
BENCHMARK(BM_DecodeGif)->Apply(gif_cases)->Args({0, 1});
BENCHMARK(BM_StbGif)->Apply(gif_cases)->Args({0, 1});
BENCHMARK(BM_StbGifBase64)->Apply(gif_cases)->Args({0, 1});
BENCHMARK(BM_DecodeGif)->Apply(gif_cases)->Args({1, 0});
BENCHMARK(BM_StbGif)->Apply(gif_cases)->Args({1, 0});
BENCHMARK(BM_StbGifBase64)->Apply(gif_cases)->Args({1, 0});
BENCHMARK(BM_DecodeGif)->Apply(gif_cases)->Args({1, 1});
BENCHMARK(BM_StbGif)->Apply(gif_cases)->Args({1, 1});
BENCHMARK(BM_StbGifBase64)->Apply(gif_cases)->Args({1, 1});
BENCHMARK(BM_Base64_200Canvases)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pexlor::core

BENCHMARK_MAIN();
