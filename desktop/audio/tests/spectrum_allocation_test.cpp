// Counts the heap allocations of one analysis; operator new is replaced for
// this whole executable, so it lives on its own.
#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/audio/spectrum_analyzer.hpp"

namespace {
std::atomic<long> allocations{0};
}

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace pexlor::desktop::audio {
namespace {

TEST(SpectrumAllocation, OneAnalysisAllocatesOnlyTheFrameLists) {
    auto analyzer = spectrum_analyzer_new(48000);
    std::vector<float> left(kFftSize), right(kFftSize);
    for (std::size_t i = 0; i < kFftSize; ++i) left[i] = right[i] = static_cast<float>(i % 64) / 64.0f;
    const long before = allocations.load();
    const auto frame = analyze_block_pair(analyzer, left, right);
    const long during = allocations.load() - before;
    EXPECT_EQ(during, 2);
    EXPECT_EQ(frame.left.size(), 128u);
}

}  // namespace
}  // namespace pexlor::desktop::audio
