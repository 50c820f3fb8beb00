#pragma once
// The system's mix format as a plain record, and whether the capture loop
// can read it (desktop/common/sample_format.hpp then reads its samples).
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "desktop/common/sample_format.hpp"

namespace pexlor::desktop::audio {

// The size of WAVEFORMATEXTENSIBLE's extension.
inline constexpr std::uint16_t kExtensibleSize = 22;

// A GUID as its four fields.
struct FormatGuid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};
    friend bool operator==(const FormatGuid&, const FormatGuid&) = default;
};

// KSDATAFORMAT_SUBTYPE_PCM and KSDATAFORMAT_SUBTYPE_IEEE_FLOAT.
inline constexpr FormatGuid kSubtypePcm{0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr FormatGuid kSubtypeIeeeFloat{0x00000003, 0x0000, 0x0010,
                                              {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// WAVEFORMATEX's fields, and WAVEFORMATEXTENSIBLE's valid bits and sub-format
// (zero unless the tag is extensible and cbSize covers the extension).
struct MixFormat {
    std::uint16_t tag = 0;
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    std::uint16_t cbSize = 0;
    std::uint16_t validBits = 0;
    FormatGuid subFormat{};
};

struct CaptureFormat {
    std::uint16_t channels = 0;
    std::uint32_t blockSize = 0;   // bytes per frame
    std::uint32_t sampleSize = 0;  // bytes per sample
    std::uint32_t sampleRate = 0;
    SampleKind kind = SampleKind::F32;
    friend bool operator==(const CaptureFormat&, const CaptureFormat&) = default;
};

// None stands for a null format pointer.
std::expected<CaptureFormat, std::string> accept_mix_format(const std::optional<MixFormat>& format);

}  // namespace pexlor::desktop::audio
