#pragma once
// The floor every drawing pass is held against: one memcpy of its window's
// bytes, timed in the same run as the pass itself. Warm (both buffers in
// the cache), into fresh pages, and between buffers out of the cache.
#include <cstring>
#include <sys/mman.h>
#include <vector>

#include <benchmark/benchmark.h>

namespace pexlor::overlay {

inline void time_memcpy(benchmark::State& state, std::size_t bytes) {
    std::vector<std::uint8_t> from(bytes, 0x5A), to(bytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["bytes"] = static_cast<double>(bytes);
}

// The same bytes into pages the process has not touched yet, as a fresh
// window buffer is: the copy pays the page faults as well. Mapped directly,
// since malloc hands a freed block straight back, its pages already faulted.
inline void time_memcpy_fresh_destination(benchmark::State& state, std::size_t bytes) {
    std::vector<std::uint8_t> from(bytes, 0x5A);
    for (auto _ : state) {
        void* to = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (to == MAP_FAILED) {
            state.SkipWithError("mmap failed");
            return;
        }
        std::memcpy(to, from.data(), bytes);
        benchmark::DoNotOptimize(to);
        benchmark::ClobberMemory();
        munmap(to, bytes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// Touched pages, but too many of them for the caches: each copy goes
// between buffers not used for 31 copies, so it runs at memory speed.
inline void time_memcpy_out_of_cache(benchmark::State& state, std::size_t bytes) {
    constexpr std::size_t kPairs = 32;
    std::vector<std::vector<std::uint8_t>> from(kPairs, std::vector<std::uint8_t>(bytes, 0x5A)),
        to(kPairs, std::vector<std::uint8_t>(bytes, 0));
    std::size_t next = 0;
    for (auto _ : state) {
        std::memcpy(to[next].data(), from[next].data(), bytes);
        benchmark::DoNotOptimize(to[next].data());
        benchmark::ClobberMemory();
        next = (next + 1) % kPairs;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

}  // namespace pexlor::overlay
