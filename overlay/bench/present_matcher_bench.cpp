// The trace callback's work per event over a replayed stream, beside the
// same counting through a hash map keyed by provider and event id.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <unordered_map>
#include <vector>

#include "overlay/metrics/present_counters.hpp"

namespace {
std::atomic<std::uint64_t> allocations{0};
}  // namespace

// Counts every allocation of the process, so a run shows whether the loop made any.
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// g++ sees free() meet memory from operator new after inlining these and
// warns; here both sides are ours and both are malloc's.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace pexlor::overlay {
namespace {

struct Event {
    ProviderGuid provider;
    std::uint16_t id;
    std::uint32_t pid;
};

// A game's stream as the session delivers it: mostly its presents, some of
// other processes, kernel events and providers the session never asked for.
std::vector<Event> replayed_stream() {
    const ProviderGuid unrelated{0x22FB2CD6, 0x0E7B, 0x422B, {0xA0, 0xC7, 0x2F, 0xAD, 0x1F, 0xD0, 0xE7, 0x16}};
    std::mt19937 random(7);
    std::vector<Event> events;
    for (int i = 0; i < 4096; ++i) {
        switch (random() % 10) {
            case 0: events.push_back({kDxgiProvider, 42, 1000}); break;
            case 1: events.push_back({kDxgKrnlProvider, 215, 4242}); break;
            case 2: events.push_back({kDxgiProvider, 43, 4242}); break;
            case 3: events.push_back({unrelated, 42, 4242}); break;
            default: events.push_back({kDxgiProvider, 42, 4242}); break;
        }
    }
    return events;
}

void BM_PresentMatcher(benchmark::State& state) {
    const auto events = replayed_stream();
    PresentCounters counters;
    counters.target_pid = 4242;
    const auto before = allocations.load();
    for (auto _ : state) {
        for (const auto& e : events) count_present_event(counters, e.provider, e.id, e.pid);
        benchmark::ClobberMemory();
    }
    state.counters["allocations"] = static_cast<double>(allocations.load() - before);
    state.counters["per_event"] = benchmark::Counter(static_cast<double>(state.iterations() * events.size()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    benchmark::DoNotOptimize(counters.presents.load());
}

struct Key {
    ProviderGuid provider;
    std::uint16_t id;
    bool operator==(const Key&) const = default;
};
struct KeyHash {
    std::size_t operator()(const Key& k) const {
        std::uint64_t words[2];
        std::memcpy(words, &k.provider, sizeof words);
        return std::hash<std::uint64_t>{}(words[0] ^ (words[1] * 0x9E3779B97F4A7C15ull) ^ k.id);
    }
};

void BM_PresentHashMapBaseline(benchmark::State& state) {
    const auto events = replayed_stream();
    PresentCounters counters;
    counters.target_pid = 4242;
    const std::unordered_map<Key, std::atomic<std::uint64_t>*, KeyHash> table = {
        {{kDxgiProvider, 42}, &counters.presents},    {{kDxgiProvider, 55}, &counters.presents},
        {{kD3d9Provider, 1}, &counters.presents},     {{kDxgKrnlProvider, 215}, &counters.dxgk215},
        {{kDxgKrnlProvider, 171}, &counters.dxgk171},
    };
    const auto before = allocations.load();
    for (auto _ : state) {
        for (const auto& e : events) {
            if (e.pid != counters.target_pid.load(std::memory_order_relaxed)) continue;
            if (const auto it = table.find({e.provider, e.id}); it != table.end())
                it->second->fetch_add(1, std::memory_order_relaxed);
        }
        benchmark::ClobberMemory();
    }
    state.counters["allocations"] = static_cast<double>(allocations.load() - before);
    state.counters["per_event"] = benchmark::Counter(static_cast<double>(state.iterations() * events.size()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_PresentMatcher)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PresentHashMapBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pexlor::overlay
