#pragma once
// One four-byte pixel value over a run of pixels, sixteen bytes a store:
// a loop of four-byte copies is not vectorised at -O2, and the radar sets
// hundreds of thousands of pixels a pass this way.
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pexlor::core {

inline void fill_pixels(std::uint8_t* at, std::size_t count, std::uint32_t value) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i four = _mm_set1_epi32(static_cast<int>(value));
    for (; i + 4 <= count; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(at + i * 4), four);
#endif
    for (; i < count; ++i) std::memcpy(at + i * 4, &value, 4);
}

}  // namespace pexlor::core
