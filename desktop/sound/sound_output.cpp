/*
 * Turns the mixer's float samples into the bytes a device takes. Each sample is rid of NaN,
 * clamped, scaled for the integer encodings, then stored low byte first.
 */
#include "desktop/sound/sound_output.hpp"

#include <bit>
#include <cmath>
#include <cstring>

namespace pexlor::desktop::sound {
namespace {

std::int64_t scaled(float s, double full_scale) {
    const double clamped = std::fmin(std::fmax(static_cast<double>(s), -1.0), 1.0);
    // Full scale is one past the largest integer, hence the cap: for pcm16, 1.0 gives 32767 rather
    // than 32768, while -1.0 still gives -32768.
    return static_cast<std::int64_t>(std::lround(std::fmin(clamped * full_scale, full_scale - 1.0)));
}

// A negative value arrives in two's complement, so its low bytes are right at any width: -1 in 3
// bytes is FF FF FF.
void put_le(std::uint8_t* p, std::uint64_t v, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

std::size_t OutputFormat::sample_bytes() const {
    switch (encoding) {
        case SampleEncoding::float32: return 4;
        case SampleEncoding::pcm16: return 2;
        case SampleEncoding::pcm24: return 3;
        case SampleEncoding::pcm32: return 4;
    }
    return 4;
}

// `out` must hold samples.size() times the encoding's sample size; nothing here checks it.
void encode_samples(std::span<const float> samples, SampleEncoding encoding, std::span<std::uint8_t> out) {
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // fmax drops a NaN for its other operand, so without this a NaN would come out as -1.0, a
        // loud click.
        const float s = std::isnan(samples[i]) ? 0.0f : samples[i];
        switch (encoding) {
            case SampleEncoding::float32:
                put_le(&out[i * 4], std::bit_cast<std::uint32_t>(std::fmin(std::fmax(s, -1.0f), 1.0f)), 4);
                break;
            case SampleEncoding::pcm16: put_le(&out[i * 2], static_cast<std::uint64_t>(scaled(s, 32768.0)), 2); break;
            case SampleEncoding::pcm24: put_le(&out[i * 3], static_cast<std::uint64_t>(scaled(s, 8388608.0)), 3); break;
            case SampleEncoding::pcm32: put_le(&out[i * 4], static_cast<std::uint64_t>(scaled(s, 2147483648.0)), 4); break;
        }
    }
}

}  // namespace pexlor::desktop::sound
