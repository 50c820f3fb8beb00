#pragma once
// How one stored audio sample becomes a float at full scale +-1, for the
// loopback capture's mix format and the WAVE files alike. Little-endian.
#include <cstdint>
#include <span>

namespace pexlor::desktop {

// The format tags of WAVEFORMATEX, a WAVE file's fmt chunk and a mix format.
inline constexpr std::uint16_t kFormatPcm = 0x0001;
inline constexpr std::uint16_t kFormatIeeeFloat = 0x0003;
inline constexpr std::uint16_t kFormatExtensible = 0xFFFE;

// I24In32: 24 valid bits in the top three bytes of four.
enum class SampleKind { F32, F64, I16, I24, I24In32, I32, U8 };

// The bytes one sample of the kind takes.
std::uint32_t sample_bytes(SampleKind kind);

// `bytes` holds at least one sample of the kind.
float decode_sample(SampleKind kind, std::span<const std::uint8_t> bytes);

// As many whole samples of `in` as `out` holds; the kind is chosen once, not per sample.
void decode_samples(SampleKind kind, std::span<const std::uint8_t> in, std::span<float> out);

}  // namespace pexlor::desktop
