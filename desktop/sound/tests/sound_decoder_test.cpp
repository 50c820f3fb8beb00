#include "desktop/sound/sound_decoder.hpp"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/sound/tests/recording_output.hpp"
#include "desktop/sound/wave_reader.hpp"
#include "desktop/tests/wave_bytes.hpp"

namespace pexlor::desktop::sound {
namespace sound_decoder_test {
namespace {

using testing::fixture;

struct Decoded {
    SoundFormat format{};
    std::uint32_t rate = 0;
    std::uint16_t channels = 0;
    std::vector<float> samples;
    std::size_t frames() const { return samples.size() / channels; }
};

std::expected<Decoded, std::string> decode(std::unique_ptr<ByteSource> source, std::size_t block_frames = 1000) {
    auto decoder = open_decoder(std::move(source));
    if (!decoder) return std::unexpected(decoder.error());
    Decoded d{(*decoder)->format(), (*decoder)->sample_rate(), (*decoder)->channels(), {}};
    std::vector<float> block(block_frames * d.channels);
    while (const std::size_t n = (*decoder)->read_frames(block))
        d.samples.insert(d.samples.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n * d.channels));
    return d;
}

std::expected<Decoded, std::string> decode_file(const char* name) {
    auto source = open_file_source(fixture(name));
    if (!source) return std::unexpected(source.error());
    return decode(std::move(*source));
}

std::vector<std::uint8_t> file_bytes(const char* name) {
    std::ifstream in(fixture(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

double rms(const std::vector<float>& samples) {
    double sum = 0;
    for (const float s : samples) sum += double{s} * s;
    return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

TEST(SoundDecoder, EveryFormatByContent) {
    struct Case {
        const char* file;
        SoundFormat format;
        std::uint32_t rate;
        std::uint16_t channels;
        std::size_t frames;
        std::size_t slack;  // lossy codecs: encoder delay and padding
        double rms;         // what sox measures of the source
    };
    const Case cases[] = {
        {"wav-u8.wav", SoundFormat::wav, 22050, 2, 11025, 0, 0.354},
        {"wav-s16.wav", SoundFormat::wav, 22050, 2, 11025, 0, 0.354},
        {"wav-s24.wav", SoundFormat::wav, 22050, 2, 11025, 0, 0.354},
        {"wav-s32.wav", SoundFormat::wav, 22050, 2, 11025, 0, 0.354},
        {"wav-f32.wav", SoundFormat::wav, 22050, 2, 11025, 0, 0.354},
        {"wav-f64.wav", SoundFormat::wav, 22050, 2, 11025, 0, 0.354},
        {"extensible-4ch.wav", SoundFormat::wav, 32000, 4, 8000, 0, 0.354},
        {"mono-44100.wav", SoundFormat::wav, 44100, 1, 44100, 0, 0.251},
        {"stereo-44100.ogg", SoundFormat::ogg, 44100, 2, 66150, 2048, 0.354},
        {"mono-22050.ogg", SoundFormat::ogg, 22050, 1, 22050, 2048, 0.251},
        {"stereo-48000.mp3", SoundFormat::mp3, 48000, 2, 96000, 2304, 0.354},
        {"tagged-48000.mp3", SoundFormat::mp3, 48000, 2, 96000, 2304, 0.354},
        {"mono-44100.mp3", SoundFormat::mp3, 44100, 1, 44100, 2304, 0.251},
    };
    for (const Case& c : cases) {
        const auto d = decode_file(c.file);
        ASSERT_TRUE(d) << c.file << ": " << d.error();
        EXPECT_EQ(d->format, c.format) << c.file;
        EXPECT_EQ(d->rate, c.rate) << c.file;
        EXPECT_EQ(d->channels, c.channels) << c.file;
        EXPECT_LE(d->frames(), c.frames + c.slack) << c.file;
        EXPECT_GE(d->frames() + c.slack, c.frames) << c.file;
        EXPECT_NEAR(rms(d->samples), c.rms, 0.02) << c.file;
    }
}

TEST(SoundDecoder, FileAndMemoryGiveTheSameSamplesInAnyBlockSize) {
    for (const char* name : {"wav-s24.wav", "stereo-44100.ogg", "tagged-48000.mp3"}) {
        const auto bytes = file_bytes(name);
        const auto whole = decode_file(name);
        ASSERT_TRUE(whole) << name;
        for (const std::size_t block : {1u, 7u, 4096u}) {
            const auto small = decode(memory_source(bytes), block);
            ASSERT_TRUE(small) << name;
            EXPECT_EQ(small->samples, whole->samples) << name << " in blocks of " << block;
        }
    }
}

TEST(SoundDecoder, RefusesWhatIsNoSound) {
    using namespace testing_wave;
    Bytes tag_then_text = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0};
    for (const char c : std::string("just some words in a file named .mp3, repeated ")) tag_then_text.push_back(static_cast<std::uint8_t>(c));
    Bytes lone_frame = file_bytes("stereo-48000.mp3");
    lone_frame.resize(800);  // one frame header, then zeros
    std::fill(lone_frame.begin() + 420, lone_frame.end(), 0);
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"text named .mp3", file_bytes("text.mp3")},
        {"zeros named .mp3", file_bytes("zeros.mp3")},
        {"empty", {}},
        {"ID3 tag before text", tag_then_text},
        {"one frame in zeros", lone_frame},
        {"Ogg magic then junk", {'O', 'g', 'g', 'S', 0, 2, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"WAV header field out of range", wave(fmt_body(1, 9, 48000, 16, false), Bytes(36, 0))},
    };
    for (const Case& c : cases) {
        const auto d = decode(memory_source(c.bytes));
        EXPECT_FALSE(d) << c.name << " decoded as " << format_name(d->format);
    }
}

TEST(SoundDecoder, CutFilesPlayWhatIsThere) {
    const auto cut = decode_file("cut-48000.mp3");
    ASSERT_TRUE(cut) << cut.error();
    EXPECT_GT(cut->frames(), 48000u * 20000 / 33024 / 2);
    EXPECT_LT(cut->frames(), 96000u);

    auto wav = file_bytes("stereo-48000.wav");
    wav.resize(wav.size() / 2 + 3);  // half way, in the middle of a frame
    const auto half = decode(memory_source(wav));
    ASSERT_TRUE(half) << half.error();
    EXPECT_EQ(half->frames(), (wav.size() - 44) / 4);
}

TEST(WaveLayout, ChunkPastTheEndIsCutToTheFile) {
    using namespace testing_wave;
    Bytes file = wave(fmt_body(1, 1, 8000, 16, false), Bytes(10, 0));
    file[file.size() - 14] = 0xFF;  // the data chunk claims far more than follows
    file[file.size() - 13] = 0xFF;
    auto source = memory_source(file);
    const auto layout = read_wave_layout(*source);
    ASSERT_TRUE(layout) << layout.error();
    EXPECT_EQ(layout->frames, 5u);
}

}  // namespace
}  // namespace sound_decoder_test
}  // namespace pexlor::desktop::sound
