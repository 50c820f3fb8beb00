/*
 * Turns little-endian sample bytes into floats, with the integer kinds scaled to the range from -1
 * to 1. decode_samples chooses the kind once per buffer and runs a loop compiled for it, and
 * decode_sample is the same path with one sample. The byte widths given there to all_samples must
 * match sample_bytes, which sets the count.
 */
#include "desktop/common/sample_format.hpp"

#include <algorithm>
#include <bit>

namespace pexlor::desktop {
namespace {

std::uint32_t u32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

std::int32_t signed24(const std::uint8_t* p) {
    const std::uint32_t raw = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16;
    // Moving the value to the top and back copies bit 23 downwards: the bytes 00 00 80 become
    // -8388608, which scales to -1.
    return static_cast<std::int32_t>(raw << 8) >> 8;
}

// Scaling by a power of two is exact, so each kind rounds once, to float.
template <SampleKind Kind>
float one_sample(const std::uint8_t* p) {
    if constexpr (Kind == SampleKind::F32) {
        return std::bit_cast<float>(u32(p));  // the build's floats are IEEE
    } else if constexpr (Kind == SampleKind::F64) {
        return static_cast<float>(std::bit_cast<double>(std::uint64_t{u32(p)} | std::uint64_t{u32(p + 4)} << 32));
    } else if constexpr (Kind == SampleKind::I16) {
        // The cast wraps the upper half to negative: 00 80 is 32768, then -32768, then -1.
        return static_cast<float>(static_cast<std::int16_t>(p[0] | p[1] << 8)) * 0x1p-15f;
    } else if constexpr (Kind == SampleKind::I24) {
        return static_cast<float>(signed24(p)) * 0x1p-23f;
    } else if constexpr (Kind == SampleKind::I24In32) {
        // The sample sits in the upper three bytes; the lowest is skipped.
        return static_cast<float>(signed24(p + 1)) * 0x1p-23f;
    } else if constexpr (Kind == SampleKind::I32) {
        return static_cast<float>(static_cast<std::int32_t>(u32(p))) * 0x1p-31f;
    } else {
        // Unsigned, with silence at 128: 0 gives -1 and 255 gives 0.9921875.
        return static_cast<float>(static_cast<int>(p[0]) - 128) * 0x1p-7f;
    }
}

template <SampleKind Kind, std::uint32_t Bytes>
void all_samples(const std::uint8_t* in, std::size_t count, float* out) {
    for (std::size_t i = 0; i < count; ++i) out[i] = one_sample<Kind>(in + i * Bytes);
}

}  // namespace

std::uint32_t sample_bytes(SampleKind kind) {
    switch (kind) {
        case SampleKind::U8: return 1;
        case SampleKind::I16: return 2;
        case SampleKind::I24: return 3;
        case SampleKind::F64: return 8;
        case SampleKind::F32:
        case SampleKind::I24In32:
        case SampleKind::I32: return 4;
    }
    return 4;
}

// The span must hold at least one whole sample, as first() does not check its length.
float decode_sample(SampleKind kind, std::span<const std::uint8_t> bytes) {
    float value = 0.0f;
    decode_samples(kind, bytes.first(sample_bytes(kind)), std::span(&value, 1));
    return value;
}

void decode_samples(SampleKind kind, std::span<const std::uint8_t> in, std::span<float> out) {
    // An incomplete last sample is dropped, and output past the count is left untouched: 10 bytes
    // of I24 give 3 samples.
    const std::size_t count = std::min<std::size_t>(in.size() / sample_bytes(kind), out.size());
    switch (kind) {
        case SampleKind::F32: return all_samples<SampleKind::F32, 4>(in.data(), count, out.data());
        case SampleKind::F64: return all_samples<SampleKind::F64, 8>(in.data(), count, out.data());
        case SampleKind::I16: return all_samples<SampleKind::I16, 2>(in.data(), count, out.data());
        case SampleKind::I24: return all_samples<SampleKind::I24, 3>(in.data(), count, out.data());
        case SampleKind::I24In32: return all_samples<SampleKind::I24In32, 4>(in.data(), count, out.data());
        case SampleKind::I32: return all_samples<SampleKind::I32, 4>(in.data(), count, out.data());
        case SampleKind::U8: return all_samples<SampleKind::U8, 1>(in.data(), count, out.data());
    }
}

}  // namespace pexlor::desktop
