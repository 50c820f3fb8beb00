/*
 * Decides whether the capture loop can decode the system's mix format and reduces it to a
 * CaptureFormat. The checks go from missing or zero fields to the encoding, then to the sample
 * layout, and the first that fails gives the error text.
 */
#include "desktop/audio/mix_format.hpp"

#include <fmt/format.h>

namespace pexlor::desktop::audio {
namespace {

// Bits and bytes must both fit, since 24 valid bits may come packed in three bytes or inside four.
std::optional<SampleKind> integer_kind(std::uint32_t bits, std::uint32_t size) {
    if (bits == 8 && size == 1) return SampleKind::U8;
    if (bits == 16 && size == 2) return SampleKind::I16;
    if (bits == 24 && size == 3) return SampleKind::I24;
    if (bits == 24 && size == 4) return SampleKind::I24In32;
    if (bits == 32 && size == 4) return SampleKind::I32;
    return std::nullopt;
}

}  // namespace

std::expected<CaptureFormat, std::string> accept_mix_format(const std::optional<MixFormat>& format) {
    if (!format) return std::unexpected("the audio mix format was null");
    if (format->channels == 0 || format->sampleRate == 0 || format->blockAlign == 0) {
        return std::unexpected("the audio mix format is invalid");
    }
    // The zero check above guards this division. Stereo with blockAlign 8 gives 4 bytes per
    // sample.
    const std::uint32_t sample_size = format->blockAlign / format->channels;
    const bool extensible = format->tag == kFormatExtensible && format->cbSize >= kExtensibleSize;
    // Valid bits win over the container size: bitsPerSample 32 with validBits 24 in 4 bytes
    // becomes I24In32. Zero valid bits fall back to bitsPerSample.
    const std::uint32_t bits =
        format->tag == kFormatExtensible && format->validBits != 0 ? format->validBits : format->bitsPerSample;

    bool is_float = false;
    if (format->tag == kFormatPcm || (extensible && format->subFormat == kSubtypePcm)) {
        is_float = false;
    } else if (format->tag == kFormatIeeeFloat || (extensible && format->subFormat == kSubtypeIeeeFloat)) {
        is_float = true;
    } else if (extensible) {
        return std::unexpected("the audio mix format uses an unsupported subformat");
    } else {
        // An extensible tag whose cbSize is below 22 also ends here, because its sub-format is not
        // consulted.
        return std::unexpected(fmt::format("the audio mix format tag 0x{:04x} is unsupported", format->tag));
    }

    // Float is accepted only as 32 bits in 4 bytes; 64-bit float is refused.
    const auto kind = is_float ? (bits == 32 && sample_size == 4 ? std::optional(SampleKind::F32) : std::nullopt)
                               : integer_kind(bits, sample_size);
    if (!kind) {
        return std::unexpected(
            fmt::format("unsupported audio sample format (float={}, bits={}, bytes={})", is_float, bits, sample_size));
    }
    return CaptureFormat{.channels = format->channels,
                         .blockSize = format->blockAlign,
                         .sampleSize = sample_size,
                         .sampleRate = format->sampleRate,
                         .kind = *kind};
}

}  // namespace pexlor::desktop::audio
