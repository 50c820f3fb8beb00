/*
 * Feeds byte images made with the wave_bytes helpers to read_wave() and compares the decoded
 * floats, or the exact error text, with tables. The good files cover each sample format in plain
 * and extensible headers, then odd, cut and oversized chunks. The bad ones are made by spoiling
 * one property of a small valid file, so that each error can be tied to its cause.
 */
#include "desktop/sound/wave_reader.hpp"

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/sound/tests/wave_bytes.hpp"

namespace pexlor::desktop::sound {
namespace wave_reader_test {
namespace {

using namespace testing_wave;

struct FormatCase {
    const char* name;
    std::uint16_t tag;
    std::uint16_t bits;
    Bytes data;  // two samples
    float first, second;
};

TEST(WaveReader, DecodesEverySampleFormat) {
    auto f32 = [](float a, float b) {
        Bytes d;
        put32(d, std::bit_cast<std::uint32_t>(a));
        put32(d, std::bit_cast<std::uint32_t>(b));
        return d;
    };
    // The 64-bit pattern is written as two 32-bit halves, low half first, to keep the whole value
    // little-endian.
    auto f64 = [](double a, double b) {
        Bytes d;
        for (const double v : {a, b}) {
            const auto bits = std::bit_cast<std::uint64_t>(v);
            put32(d, static_cast<std::uint32_t>(bits));
            put32(d, static_cast<std::uint32_t>(bits >> 32));
        }
        return d;
    };
    // 8-bit PCM is unsigned around 128, so 0xC0 gives (192 - 128) / 128 = 0.5; the wider ones are
    // signed. The largest 24-bit value stays just below 1. Float samples are not limited to the
    // range -1 to 1: -2.0 comes back as it is.
    const FormatCase cases[] = {
        {"pcm8", 1, 8, {0x00, 0xC0}, -1.0f, 0.5f},
        {"pcm16", 1, 16, {0x00, 0x80, 0x00, 0x40}, -1.0f, 0.5f},
        {"pcm24", 1, 24, {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F}, -1.0f, 8388607.0f / 8388608.0f},
        {"pcm32", 1, 32, {0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0xC0}, -1.0f, -0.5f},
        {"float32", 3, 32, f32(0.25f, -0.75f), 0.25f, -0.75f},
        {"float64", 3, 64, f64(0.125, -2.0), 0.125f, -2.0f},
    };
    // The header form must make no difference, so every format runs through both.
    for (const bool extensible : {false, true})
        for (const auto& c : cases) {
            const auto sound = read_wave(wave(fmt_body(c.tag, 1, 22050, c.bits, extensible), c.data));
            ASSERT_TRUE(sound) << c.name << ": " << sound.error();
            EXPECT_EQ(sound->sample_rate, 22050u);
            EXPECT_EQ(sound->channels, 1u);
            EXPECT_EQ(sound->samples, (std::vector<float>{c.first, c.second})) << c.name << (extensible ? " extensible" : "");
        }
}

TEST(WaveReader, WalksChunksWithinTheFile) {
    const auto fmt = fmt_body(1, 2, 48000, 16, false);
    // Left and right 16-bit samples: 0x4000 is 16384 / 32768 = 0.5, 0xC000 is -0.5, and the second
    // frame has half of each.
    const Bytes two_frames = {0x00, 0x40, 0x00, 0xC0, 0x00, 0x20, 0x00, 0xE0};
    // An odd-sized chunk before the data is padded to an even size.
    Bytes list;
    // Three bytes of body and one of padding. A reader that skipped only three would look for the
    // next chunk one byte too early.
    put_chunk(list, "LIST", Bytes{'a', 'b', 'c'});
    const auto padded = read_wave(wave(fmt, two_frames, list));
    ASSERT_TRUE(padded) << padded.error();
    EXPECT_EQ(padded->samples, (std::vector<float>{0.5f, -0.5f, 0.25f, -0.25f}));
    EXPECT_EQ(padded->frame_count(), 2u);

    // A data chunk claiming more than the file holds reads whole frames as far as it goes.
    auto cut = wave(fmt, two_frames);
    // Six of the eight data bytes remain, one and a half frames of 4 bytes, so only the first
    // frame may come back.
    cut.resize(cut.size() - 2);
    const auto cut_sound = read_wave(cut);
    ASSERT_TRUE(cut_sound) << cut_sound.error();
    EXPECT_EQ(cut_sound->samples, (std::vector<float>{0.5f, -0.5f}));

    // A chunk size far past the end stops the walk without reading outside.
    Bytes huge;
    put_tag(huge, "junk");
    // Added to a 32-bit offset, this size would wrap round and land back inside the file. The data
    // chunk comes after it, so ending the walk here means it is never found.
    put32(huge, 0xFFFFFFF0u);
    EXPECT_EQ(read_wave(wave(fmt, two_frames, huge)).error(), "no data chunk");
}

TEST(WaveReader, RefusesWhatItCannotRead) {
    const Bytes one = {0, 0};
    auto no_riff = wave(fmt_body(1, 1, 8000, 16, false), one);
    no_riff[0] = 'X';
    Bytes only_fmt;
    put_tag(only_fmt, "RIFF");
    // 4 bytes for WAVE, 8 for the chunk header and 16 for the fmt body.
    put32(only_fmt, 28);
    put_tag(only_fmt, "WAVE");
    put_chunk(only_fmt, "fmt ", fmt_body(1, 1, 8000, 16, false));
    Bytes bad_align = fmt_body(1, 1, 8000, 16, false);
    // Byte 12 is the low byte of the block size, after tag, channels, rate and byte rate; one
    // 16-bit channel needs 2.
    bad_align[12] = 3;
    Bytes short_fmt = fmt_body(1, 1, 8000, 16, false);
    short_fmt.resize(14);
    Bytes short_extensible = fmt_body(1, 1, 8000, 16, true);
    // A full extensible body has 40 bytes, so this one keeps the plain fields but loses the end of
    // the GUID.
    short_extensible.resize(30);
    struct Case {
        const char* name;
        Bytes file;
        std::string error;
    };
    // The nine-channel row carries 18 bytes, one whole frame, so that only its channel count is at
    // fault.
    const Case cases[] = {
        {"empty", {}, "not a RIFF/WAVE file"},
        {"not riff", no_riff, "not a RIFF/WAVE file"},
        {"no data", only_fmt, "no data chunk"},
        {"pcm 12 bits", wave(fmt_body(1, 1, 8000, 12, false), one), "unsupported sample format (tag 1, 12 bits)"},
        {"float 16 bits", wave(fmt_body(3, 1, 8000, 16, false), one), "unsupported sample format (tag 3, 16 bits)"},
        {"mu-law", wave(fmt_body(7, 1, 8000, 8, false), one), "unsupported sample format (tag 7, 8 bits)"},
        {"no channels", wave(fmt_body(1, 0, 8000, 16, false), one), "unsupported channel count"},
        {"rate 0", wave(fmt_body(1, 1, 0, 16, false), one), "unsupported sample rate"},
        {"nine channels", wave(fmt_body(1, 9, 8000, 16, false), Bytes(18, 0)), "unsupported channel count"},
        {"rate 400 kHz", wave(fmt_body(1, 1, 400000, 16, false), one), "unsupported sample rate"},
        {"block align", wave(bad_align, one), "block size does not match the sample format"},
        {"short fmt", wave(short_fmt, one), "fmt chunk too short"},
        {"short extensible", wave(short_extensible, one), "EXTENSIBLE fmt chunk too short"},
    };
    for (const auto& c : cases) {
        const auto sound = read_wave(c.file);
        // Must stop here on success, because error() may only be read when there is no value.
        ASSERT_FALSE(sound) << c.name;
        EXPECT_EQ(sound.error(), c.error) << c.name;
    }
}

}  // namespace
}  // namespace wave_reader_test
}  // namespace pexlor::desktop::sound
