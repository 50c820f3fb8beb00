#pragma once
// The floor every drawing pass is held against: one memcpy of its window's
// bytes, timed in the same run as the pass itself.
#include <cstring>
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

}  // namespace pexlor::overlay
