/*
 * Checks which audio mix formats accept_mix_format takes and what it reports for them. One table
 * holds both outcomes: a row with a sample kind must be accepted with that kind and sample size,
 * and a row without one must be refused with the exact error text. The mix helper builds the
 * formats so that a row shows just the fields that matter, and a single loop runs the table.
 */
#include "desktop/audio/mix_format.hpp"

#include <gtest/gtest.h>

namespace pexlor::desktop::audio {
namespace mix_format_test {
namespace {

constexpr FormatGuid kSubtypeOther{0x00000092, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// The defaults describe a plain format without an extension. The rate is fixed at 48000, so the
// row that needs a zero rate changes the finished format in a lambda, and the loop can compare
// accepted rates with a constant.
MixFormat mix(std::uint16_t tag, std::uint16_t channels, std::uint16_t block, std::uint16_t bits,
              std::uint16_t cb = 0, std::uint16_t valid = 0, FormatGuid sub = {}) {
    return {.tag = tag, .channels = channels, .sampleRate = 48000, .blockAlign = block, .bitsPerSample = bits,
            .cbSize = cb, .validBits = valid, .subFormat = sub};
}

TEST(MixFormat, Acceptance) {
    struct Case {
        const char* name;
        std::optional<MixFormat> format;
        std::optional<SampleKind> kind;  // none: refused with `error`
        const char* error = "";
        // The expected size is the block alignment divided by the channel count: 24 bytes over 6
        // channels give 4, and 5 bytes over 2 channels give 2. Refused rows leave it at 0, which
        // is not compared.
        std::uint32_t sample_size = 0;
    };
    // For PCM, valid bits take part only when the tag is extensible: plain PCM with 24 valid bits
    // in 32 stays I32, while the same layout as extensible PCM becomes I24In32. An extension of 22
    // or 30 bytes is accepted, but 21 gives the message for an unsupported tag.
    const Case cases[] = {
        {"null pointer", std::nullopt, std::nullopt, "the audio mix format was null"},
        {"no channels", mix(kFormatPcm, 0, 4, 16), std::nullopt, "the audio mix format is invalid"},
        {"no rate", [] { auto m = mix(kFormatPcm, 2, 4, 16); m.sampleRate = 0; return m; }(), std::nullopt,
         "the audio mix format is invalid"},
        {"no block alignment", mix(kFormatIeeeFloat, 2, 0, 32), std::nullopt, "the audio mix format is invalid"},
        {"PCM 8", mix(kFormatPcm, 2, 2, 8), SampleKind::U8, "", 1},
        {"PCM 16", mix(kFormatPcm, 2, 4, 16), SampleKind::I16, "", 2},
        {"PCM 24 packed", mix(kFormatPcm, 2, 6, 24), SampleKind::I24, "", 3},
        {"PCM 32", mix(kFormatPcm, 2, 8, 32), SampleKind::I32, "", 4},
        {"PCM keeps its bits when valid bits are given", mix(kFormatPcm, 2, 8, 32, 0, 24), SampleKind::I32, "", 4},
        {"float", mix(kFormatIeeeFloat, 2, 8, 32), SampleKind::F32, "", 4},
        {"5.1 float", mix(kFormatIeeeFloat, 6, 24, 32), SampleKind::F32, "", 4},
        {"extensible PCM, 24 valid in 32", mix(kFormatExtensible, 2, 8, 32, 22, 24, kSubtypePcm), SampleKind::I24In32,
         "", 4},
        {"extensible PCM, 32 valid", mix(kFormatExtensible, 2, 8, 32, 22, 32, kSubtypePcm), SampleKind::I32, "", 4},
        {"extensible PCM, valid bits 0 uses the bit depth", mix(kFormatExtensible, 2, 4, 16, 22, 0, kSubtypePcm),
         SampleKind::I16, "", 2},
        {"extensible float", mix(kFormatExtensible, 8, 32, 32, 22, 32, kSubtypeIeeeFloat), SampleKind::F32, "", 4},
        {"extensible, longer extension", mix(kFormatExtensible, 2, 8, 32, 30, 32, kSubtypeIeeeFloat), SampleKind::F32,
         "", 4},
        {"extensible, other sub-format", mix(kFormatExtensible, 2, 8, 32, 22, 32, kSubtypeOther), std::nullopt,
         "the audio mix format uses an unsupported subformat"},
        {"extensible, extension too short", mix(kFormatExtensible, 2, 8, 32, 21, 32, kSubtypePcm), std::nullopt,
         "the audio mix format tag 0xfffe is unsupported"},
        {"ADPCM", mix(0x0002, 2, 4, 4), std::nullopt, "the audio mix format tag 0x0002 is unsupported"},
        {"64-bit float", mix(kFormatIeeeFloat, 2, 16, 64), std::nullopt,
         "unsupported audio sample format (float=true, bits=64, bytes=8)"},
        {"extensible float, 24 valid", mix(kFormatExtensible, 2, 8, 32, 22, 24, kSubtypeIeeeFloat), std::nullopt,
         "unsupported audio sample format (float=true, bits=24, bytes=4)"},
        {"PCM 20 in 3 bytes", mix(kFormatPcm, 2, 6, 20), std::nullopt,
         "unsupported audio sample format (float=false, bits=20, bytes=3)"},
        {"odd block alignment rounds the sample size down", mix(kFormatPcm, 2, 5, 16), SampleKind::I16, "", 2},
    };
    for (const Case& c : cases) {
        const auto accepted = accept_mix_format(c.format);
        if (!c.kind) {
            ASSERT_FALSE(accepted) << c.name;
            EXPECT_EQ(accepted.error(), c.error) << c.name;
            continue;
        }
        ASSERT_TRUE(accepted) << c.name << ": " << accepted.error();
        EXPECT_EQ(accepted->kind, *c.kind) << c.name;
        EXPECT_EQ(accepted->sampleSize, c.sample_size) << c.name;
        // The format can be dereferenced here because the one row without a format is a refused
        // row and has already left through continue.
        EXPECT_EQ(accepted->blockSize, c.format->blockAlign) << c.name;
        EXPECT_EQ(accepted->channels, c.format->channels) << c.name;
        EXPECT_EQ(accepted->sampleRate, 48000u) << c.name;
    }
}

}  // namespace
}  // namespace mix_format_test
}  // namespace pexlor::desktop::audio
