// load_store and save_store on a large library (one animated profile of 200
// frames of 256x256 and 24 still profiles: about 70 MB of text), beside
// nlohmann's parse and dump of the same text. Counters: peak_MB is the
// most heap the operation held, its in-memory input included; x_text is
// that over the text's size; resident_peak_MB and resident_x_text the same
// for the process's resident memory above the start, where a mapped file's
// pages count too (Linux: the peak is reset before each iteration).
#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "core/bench/resident_memory.hpp"
#include "core/common/base64.hpp"
#include "core/store/store_file.hpp"
#include "core/store/store_text.hpp"

namespace {

// Heap now held and its highest value since the last reset. Both count the allocator's usable
// block size, not the size asked for, so that an allocation and its release move live_bytes by the
// same amount.
std::atomic<std::size_t> live_bytes{0};
std::atomic<std::size_t> peak_bytes{0};

// Counts a new block and raises the peak if needed. When the exchange fails, it reloads peak with
// the current value, so the loop ends once this thread has stored its figure or another has stored
// one at least as high. A null block becomes the bad_alloc that operator new must throw.
void* track(void* block) {
    if (!block) throw std::bad_alloc();
    const std::size_t now = live_bytes.fetch_add(malloc_usable_size(block)) + malloc_usable_size(block);
    std::size_t peak = peak_bytes.load();
    while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
    }
    return block;
}

// The size has to be read before the block is freed; afterwards the pointer may no longer be asked
// about.
void untrack(void* block) {
    if (!block) return;
    live_bytes.fetch_sub(malloc_usable_size(block));
    std::free(block);
}

}  // namespace

// malloc(0) may return null, which track would take for a failed allocation, so an empty request
// asks for one byte.
void* operator new(std::size_t size) { return track(std::malloc(size ? size : 1)); }
void* operator new[](std::size_t size) { return track(std::malloc(size ? size : 1)); }
// Rounds the size up to a multiple of the alignment, as aligned_alloc expects: 100 bytes at
// alignment 64 give (100 + 63) & ~63 = 128. The mask works because alignments are powers of two.
void* operator new(std::size_t size, std::align_val_t align) {
    return track(std::aligned_alloc(static_cast<std::size_t>(align), (size + static_cast<std::size_t>(align) - 1) &
                                                                          ~(static_cast<std::size_t>(align) - 1)));
}
void* operator new[](std::size_t size, std::align_val_t align) { return operator new(size, align); }
void operator delete(void* block) noexcept { untrack(block); }
void operator delete[](void* block) noexcept { untrack(block); }
// The sized forms ignore the size they are given, because untrack must subtract the usable size
// that track added.
void operator delete(void* block, std::size_t) noexcept { untrack(block); }
void operator delete[](void* block, std::size_t) noexcept { untrack(block); }
void operator delete(void* block, std::align_val_t) noexcept { untrack(block); }
void operator delete[](void* block, std::align_val_t) noexcept { untrack(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { untrack(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { untrack(block); }

namespace pexlor::core {
namespace {

// Random bytes as the Base64 of an RGBA picture. A side of 256 gives 262144 bytes and 349528
// characters, so the animated profile's still picture and 200 frames make up about 70 MB of the
// text.
std::string pixels(std::mt19937& random, std::uint32_t side) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(side) * side * 4);
    for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random() & 0xFF);
    return base64_encode(bytes);
}

// The shared input in each form the benchmarks need: records, JSON text, nlohmann DOM and a file
// on disk. The two byte counts are the growth of live_bytes while the records and the DOM were
// built.
struct Fixture {
    StoreData data;
    std::size_t data_bytes = 0;  // heap the records hold
    std::string text;
    nlohmann::json dom;
    std::size_t dom_bytes = 0;
    std::string path;

    Fixture() {
        // The fixed seed gives the same pictures on every run, so results can be compared between
        // runs.
        std::mt19937 random(7);
        std::size_t before = live_bytes;
        Profile animated;
        animated.id = "animated";
        animated.name = "Animated";
        animated.width = animated.height = 256;
        animated.pixels = pixels(random, 256);
        animated.animation = Animation{};
        for (int frame = 0; frame < 200; ++frame)
            animated.animation->frames.push_back(AnimationFrame{pixels(random, 256), 40});
        data.profiles.push_back(std::move(animated));
        for (int index = 0; index < 24; ++index) {
            Profile still;
            still.id = "still-" + std::to_string(index);
            still.name = "Still " + std::to_string(index);
            still.width = still.height = 64;
            still.pixels = pixels(random, 64);
            data.profiles.push_back(std::move(still));
        }
        data.defaultsVersion = 2;
        data_bytes = live_bytes - before;
        text = *write_store_json(data);
        // Read again here so that the text, allocated since the first reading, isn't counted as
        // part of the DOM.
        before = live_bytes;
        dom = nlohmann::json::parse(text);
        dom_bytes = live_bytes - before;
        path = (std::filesystem::temp_directory_path() / "pexlor-store-bench.json").string();
        // The temporary stream closes at the end of this statement, so the file is written out
        // before any benchmark opens it.
        std::ofstream(path, std::ios::binary) << text;
    }
    ~Fixture() { std::filesystem::remove(path); }
};

// Built on the first call and shared by the benchmarks from then on; its destructor removes the
// file at normal program exit.
Fixture& fixture() {
    static Fixture instance;
    return instance;
}

// Peak heap above the start of each iteration, plus the input it works on;
// and the peak of resident memory above the start (the file's mapped pages
// count there, as they do for the system), the peak of the process reset
// before each iteration.
class PeakMeter {
public:
    // input_bytes is heap that already exists when start runs and is therefore part of the base.
    // report adds it back, so that an operation is also charged for the data it reads.
    explicit PeakMeter(std::size_t input_bytes) : input_(input_bytes) {}
    void start() {
        base_ = live_bytes;
        // Lowering the peak to the current level makes it see this iteration alone. It only rises
        // from here, so the unsigned subtraction in stop can't wrap.
        peak_bytes = base_;
        bench::reset_resident_peak();
        resident_base_ = bench::status_kib("VmRSS:");
    }
    void stop() {
        // Keeps the worst iteration, not the last or the average. Memory the operation has already
        // released still shows, because the peak doesn't fall with it.
        worst_ = std::max(worst_, peak_bytes.load() - base_);
        resident_worst_ = std::max(resident_worst_, bench::status_kib("VmHWM:") - resident_base_);
    }
    void report(benchmark::State& state) const {
        const double peak = static_cast<double>(worst_ + input_);
        const auto text = static_cast<double>(fixture().text.size());
        state.counters["peak_MB"] = peak / 1e6;
        state.counters["x_text"] = peak / text;
        state.counters["text_MB"] = text / 1e6;
        // The kernel's figures are in KiB, while the counters use decimal megabytes: 70000 KiB
        // become 71.68 MB.
        state.counters["resident_peak_MB"] = static_cast<double>(resident_worst_) * 1024 / 1e6;
        state.counters["resident_x_text"] = static_cast<double>(resident_worst_) * 1024 / text;
    }

private:
    std::size_t input_;
    std::size_t base_ = 0;
    std::size_t worst_ = 0;
    long resident_base_ = 0;
    long resident_worst_ = 0;
};

template <class Operation>
void measure(benchmark::State& state, std::size_t input_bytes, Operation&& operation) {
    // Builds the fixture before the meter takes its base and the loop is timed. Otherwise the
    // first benchmark to run could be charged for making the data.
    fixture();
    PeakMeter meter(input_bytes);
    for (auto _ : state) {
        meter.start();
        operation();
        meter.stop();
    }
    meter.report(state);
    // Each benchmark counts the JSON text's size per iteration, whatever form its input has, so
    // the bytes per second can be compared across all of them.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture().text.size()));
}

void BM_load_store(benchmark::State& state) {
    // The input is a file, not heap, so nothing is added to the measured peak.
    measure(state, 0, [] {
        StoreLoad load = load_store(fixture().path);
        // A failed load ends the whole run, so its time can't pass for a result.
        if (load.status != StoreLoadStatus::loaded) std::abort();
        benchmark::DoNotOptimize(load);
    });
}

void BM_read_store_json(benchmark::State& state) {
    measure(state, fixture().text.size(), [] {
        auto data = read_store_json(fixture().text);
        if (!data) std::abort();
        benchmark::DoNotOptimize(data);
    });
}

void BM_nlohmann_load(benchmark::State& state) {
    measure(state, 0, [] {
        std::ifstream file(fixture().path, std::ios::binary);
        // The text is still alive while it is parsed, so the peak holds both it and the growing
        // DOM.
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        auto dom = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(dom);
    });
}

void BM_nlohmann_parse(benchmark::State& state) {
    measure(state, fixture().text.size(), [] {
        auto dom = nlohmann::json::parse(fixture().text);
        benchmark::DoNotOptimize(dom);
    });
}

void BM_save_store(benchmark::State& state) {
    // The copy of the records is made before the meter starts and so falls into its base;
    // data_bytes brings the records back into the report once. The separate path leaves the file
    // that the load benchmarks read untouched.
    const Store store{fixture().path + ".save", fixture().data, std::nullopt};
    measure(state, fixture().data_bytes, [&] {
        if (!save_store(store)) std::abort();
    });
    std::filesystem::remove(store.path);
}

void BM_write_store_json(benchmark::State& state) {
    measure(state, fixture().data_bytes, [] {
        auto text = write_store_json(fixture().data);
        benchmark::DoNotOptimize(text);
    });
}

// dump and a plain write, without the flush to disk that save_store does
void BM_nlohmann_save(benchmark::State& state) {
    const std::string path = fixture().path + ".nlohmann";
    measure(state, fixture().dom_bytes, [&] {
        // The dumped text lives until the write is done, so the heap peak covers the full text on
        // top of the DOM.
        const std::string text = fixture().dom.dump(2);
        std::ofstream(path, std::ios::binary) << text;
    });
    std::filesystem::remove(path);
}

void BM_nlohmann_dump(benchmark::State& state) {
    measure(state, fixture().dom_bytes, [] {
        auto text = fixture().dom.dump(2);
        benchmark::DoNotOptimize(text);
    });
}

// Each benchmark runs for at least two seconds, as one pass over about 70 MB would give few
// iterations to average.
BENCHMARK(BM_load_store)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_nlohmann_load)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_read_store_json)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_nlohmann_parse)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_save_store)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_nlohmann_save)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_write_store_json)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_nlohmann_dump)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace pexlor::core
