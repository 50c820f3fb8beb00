/*
 * Checks the sound decoders end to end: bytes go in as a file or memory source, the decoder is
 * chosen from them, and the interleaved float samples that come out are compared with known
 * figures, with another decode or with a reference decoder's output. Most tests go through
 * decode(), which drains a decoder block by block and keeps its format beside the samples. Refusal
 * messages are read through a helper that stops once the decoder is opened, and the WAV layout
 * reader is called directly in the last test. Broken inputs are built in memory by patching,
 * cutting or joining good files.
 */
#include "desktop/sound/sound_decoder.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/sound/tests/recording_output.hpp"
#include "desktop/sound/wave_reader.hpp"
#include "desktop/sound/tests/wave_bytes.hpp"
#include "desktop/sound/fixtures/ogg_shapes.hpp"

namespace pexlor::desktop::sound {
namespace sound_decoder_test {
namespace {

using testing::fixture;

// Samples are interleaved, so frames() divides by the channel count. That count is zero until
// decode() fills it in, so frames() must not be called on a default-constructed value.
struct Decoded {
    SoundFormat format{};
    std::uint32_t rate = 0;
    std::uint16_t channels = 0;
    std::vector<float> samples;
    std::size_t frames() const { return samples.size() / channels; }
};

// Only opening can give an error here: once a decoder is open, a zero from read_frames ends the
// result, whatever the reason. The block size changes how the samples are fetched and must not
// change what they are.
std::expected<Decoded, std::string> decode(std::unique_ptr<ByteSource> source, std::size_t block_frames = 1000) {
    auto decoder = open_decoder(std::move(source));
    if (!decoder) return std::unexpected(decoder.error());
    Decoded d{(*decoder)->format(), (*decoder)->sample_rate(), (*decoder)->channels(), {}};
    // The block can be sized only once the decoder is open, since the channel count comes from it:
    // 1000 frames of stereo need 2000 floats.
    std::vector<float> block(block_frames * d.channels);
    // read_frames counts frames, not samples, and may fill only part of the block. Just the first
    // n * channels floats are kept, or stale samples from the previous round would follow the last
    // short read.
    while (const std::size_t n = (*decoder)->read_frames(block))
        d.samples.insert(d.samples.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n * d.channels));
    return d;
}

std::expected<Decoded, std::string> decode_file(const char* name) {
    auto source = open_file_source(fixture(name));
    if (!source) return std::unexpected(source.error());
    return decode(std::move(*source));
}

// A file that cannot be opened gives an empty vector rather than an error. The reference decoder
// test relies on this to notice that its fixtures are absent.
std::vector<std::uint8_t> file_bytes(const char* name) {
    std::ifstream in(fixture(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// One figure over all channels together, summed in double so that long files lose little
// precision. A full sine of amplitude 0.5 gives 0.5 / sqrt(2), about 0.354; no samples give 0
// instead of a division by zero.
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
        // The encoder keeps only the low end of the LFE channel: five of six tones are left.
        {"surround-48000.ogg", SoundFormat::ogg, 48000, 6, 38400, 2048, 0.259},
        {"stereo-48000.mp3", SoundFormat::mp3, 48000, 2, 96000, 2304, 0.354},
        {"tagged-48000.mp3", SoundFormat::mp3, 48000, 2, 96000, 2304, 0.354},
        {"mono-44100.mp3", SoundFormat::mp3, 44100, 1, 44100, 2304, 0.251},
    };
    for (const Case& c : cases) {
        const auto d = decode_file(c.file);
        // The message is evaluated only when the assertion fails, which is what makes error()
        // valid there. A failure also ends the whole test, so the dereferences below always have a
        // value.
        ASSERT_TRUE(d) << c.file << ": " << d.error();
        EXPECT_EQ(d->format, c.format) << c.file;
        EXPECT_EQ(d->rate, c.rate) << c.file;
        EXPECT_EQ(d->channels, c.channels) << c.file;
        // With a slack of 0 the two bounds demand the exact count. For stereo-44100.ogg they allow
        // 66150 ± 2048, so 64102 to 68198 frames. Slack is added on either side, never subtracted,
        // because unsigned subtraction could wrap.
        EXPECT_LE(d->frames(), c.frames + c.slack) << c.file;
        EXPECT_GE(d->frames() + c.slack, c.frames) << c.file;
        // The tolerance absorbs codec loss but still catches a wrong sample scale: at half
        // amplitude 0.354 would become 0.177.
        EXPECT_NEAR(rms(d->samples), c.rms, 0.02) << c.file;
    }
}

TEST(SoundDecoder, FileAndMemoryGiveTheSameSamplesInAnyBlockSize) {
    for (const char* name : {"wav-s24.wav", "stereo-44100.ogg", "tagged-48000.mp3"}) {
        const auto bytes = file_bytes(name);
        const auto whole = decode_file(name);
        ASSERT_TRUE(whole) << name;
        // The reference was read in blocks of 1000. An MP3 frame at 48 kHz holds 1152 sample
        // frames, so blocks of 1 and 7 stop inside one and must carry the rest over, while 4096
        // spans several.
        for (const std::size_t block : {1u, 7u, 4096u}) {
            const auto small = decode(memory_source(bytes), block);
            ASSERT_TRUE(small) << name;
            // Exact float equality is intended: the same decoder ran over the same bytes, so any
            // difference comes from the source or from the block boundaries.
            EXPECT_EQ(small->samples, whole->samples) << name << " in blocks of " << block;
        }
    }
}

TEST(SoundDecoder, RefusesWhatIsNoSound) {
    using namespace testing_wave;
    // A well-formed ID3v2.4 tag: ten header bytes whose size field says 4, then a body of four
    // zeros. A reader that skips the tag lands on the text at offset 14, so the tag alone must not
    // make it an MP3.
    Bytes tag_then_text = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0};
    for (const char c : std::string("just some words in a file named .mp3, repeated ")) tag_then_text.push_back(static_cast<std::uint8_t>(c));
    Bytes lone_frame = file_bytes("stereo-48000.mp3");
    lone_frame.resize(800);  // one frame header, then zeros
    // Bytes 0 to 419 stay as they were and 420 to 799 become zero. An MP3 frame header starts with
    // set sync bits, so no second header can be found there to confirm the first.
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
        // The format is read only when the expectation fails, which is when d holds a value; it
        // names the decoder that wrongly accepted the bytes.
        EXPECT_FALSE(d) << c.name << " decoded as " << format_name(d->format);
    }
}

TEST(SoundDecoder, CutFilesPlayWhatIsThere) {
    const auto cut = decode_file("cut-48000.mp3");
    ASSERT_TRUE(cut) << cut.error();
    // The product comes first because 20000 / 33024 alone would be 0 in integers. 960,000,000 fits
    // in 32 bits, and the divisions bring the lower bound to 14534 frames.
    EXPECT_GT(cut->frames(), 48000u * 20000 / 33024 / 2);
    EXPECT_LT(cut->frames(), 96000u);

    auto wav = file_bytes("stereo-48000.wav");
    wav.resize(wav.size() / 2 + 3);  // half way, in the middle of a frame
    const auto half = decode(memory_source(wav));
    ASSERT_TRUE(half) << half.error();
    // The header takes 44 bytes and a 16-bit stereo frame 4; the division drops the partial frame.
    // For 1000 frames the file is 4044 bytes, cut to 2025: 1981 data bytes, hence 495 whole frames
    // and one byte over.
    EXPECT_EQ(half->frames(), (wav.size() - 44) / 4);
}

// Vorbis's channel order and the WAVE order the decoders give.
std::size_t vorbis_channel_of(std::size_t channels, std::size_t wave) {
    if (channels != 6) return wave;  // the files compared below: 1, 2 and 6 channels
    const std::string_view wave_order[] = {"FL", "FR", "FC", "LFE", "BL", "BR"};
    const std::string_view vorbis_order[] = {"FL", "FC", "FR", "BL", "BR", "LFE"};
    // The position of the same speaker in Vorbis's order. WAVE channel 1 (FR) gives 2 and channel
    // 3 (LFE) gives 5. Both lists hold the same six names, so the search always succeeds.
    return static_cast<std::size_t>(std::find(std::begin(vorbis_order), std::end(vorbis_order), wave_order[wave]) -
                                    std::begin(vorbis_order));
}

TEST(OggVorbis, MatchesTheReferenceDecoder) {
    for (const char* name : {"mono-22050", "mono-48000", "stereo-44100", "surround-44100", "surround-48000", "chained-22050"}) {
        const auto reference_bytes = file_bytes((std::string(name) + ".oggdec.raw").c_str());
        // Skipping leaves the test at once, so the first absent reference also passes over the
        // names after it.
        if (reference_bytes.empty()) GTEST_SKIP() << "no reference decodes: the fixtures were made without oggdec";
        const auto d = decode_file((std::string(name) + ".ogg").c_str());
        ASSERT_TRUE(d) << name << ": " << d.error();
        std::vector<std::int16_t> reference(reference_bytes.size() / 2);
        // The raw file holds signed 16-bit samples, low byte first: 0x34 0x12 is 0x1234, and 0xFF
        // 0xFF becomes 65535 and then -1 through the cast.
        for (std::size_t i = 0; i < reference.size(); ++i)
            reference[i] = static_cast<std::int16_t>(reference_bytes[2 * i] | (reference_bytes[2 * i + 1] << 8));
        // Must stop the test on a mismatch, since the loops below index the reference by our own
        // frame and channel counts.
        ASSERT_EQ(d->samples.size(), reference.size()) << name;
        double largest = 0;
        for (std::size_t f = 0; f < d->frames(); ++f)
            for (std::size_t c = 0; c < d->channels; ++c) {
                // oggdec rounds to 16 bits and clips.
                const double ours = std::clamp(std::round(d->samples[f * d->channels + c] * 32768.0), -32768.0, 32767.0);
                // Only the reference index is remapped: our samples are already in WAVE order,
                // while the reference keeps Vorbis's.
                const double theirs = reference[f * d->channels + vorbis_channel_of(d->channels, c)];
                largest = std::max(largest, std::abs(ours - theirs));
            }
        // One step is allowed because tiny float differences can round apart: 100.4999 becomes 100
        // and 100.5001 becomes 101.
        EXPECT_LE(largest, 1.0) << name << ": largest difference in 16-bit steps";
    }
}

std::vector<std::string> numbered(std::size_t count) {
    std::vector<std::string> comments;
    for (std::size_t i = 0; i < count; ++i) comments.push_back("COMMENT=" + std::to_string(i));
    return comments;
}

// Tagged files carry their cover art and tags in the comment header, which
// then runs over several pages; each must play as the untagged file does.
TEST(OggVorbis, LargeCommentHeadersOverSeveralPages) {
    const auto plain = file_bytes("stereo-44100.ogg");
    const auto untagged = decode(memory_source(plain));
    ASSERT_TRUE(untagged) << untagged.error();
    std::vector<std::string> cover_then_tags = {tools::cover_art_comment(100 * 1024), "TITLE=a song", "ARTIST=someone"};
    struct Case {
        const char* name;
        std::vector<std::string> comments;
        // Lacing segments per Ogg page, each at most 255 bytes. 255 segments hold 65025 bytes, so
        // even the 70 KiB comment needs a second page; 16 segments hold 4080.
        int page_segments;
    };
    const Case cases[] = {
        {"cover art, then tags", cover_then_tags, 255},
        {"cover art, then tags, on 4 KiB pages", cover_then_tags, 16},
        {"a 70 KiB comment, then a tag", {"DESCRIPTION=" + std::string(70 * 1024, 'x'), "TITLE=a song"}, 255},
        {"20,000 short comments", numbered(20'000), 255},
        {"a 7 MiB comment", {"DESCRIPTION=" + std::string(7 * 1024 * 1024, 'x')}, 255},
        {"cover art of 20 MiB", {tools::cover_art_comment(20 * 1024 * 1024)}, 255},
        {"no comments at all", {}, 255},
    };
    for (const Case& c : cases) {
        const auto tagged = tools::with_comments(plain, c.comments, c.page_segments);
        ASSERT_TRUE(tagged) << c.name;
        for (const std::size_t block : {7u, 1000u}) {
            const auto d = decode(memory_source(*tagged), block);
            ASSERT_TRUE(d) << c.name << ": " << d.error();
            // Comments take no part in Vorbis decoding, so the samples must match exactly, not
            // just closely.
            EXPECT_EQ(d->samples, untagged->samples) << c.name << " in blocks of " << block;
        }
    }
}

// Success returns the word "opened", so a file accepted by mistake shows up as a plain mismatch
// with the expected message. Nothing is decoded: the refusal has to come from opening.
std::string open_error(std::span<const std::uint8_t> bytes) {
    auto decoder = open_decoder(memory_source(bytes));
    return decoder ? "opened" : decoder.error();
}

TEST(OggVorbis, RefusalsSayWhatIsWrong) {
    using tools::OggBytes;
    const auto plain = file_bytes("stereo-44100.ogg");
    OggBytes lying_length = tools::comment_packet({"TITLE=a song"});
    // The offset passes the packet type and "vorbis" (7), the vendor length (4), a 15-byte vendor
    // string and the comment count (4). The length there is little-endian, so setting its lowest
    // and highest bytes turns 12 into 0xFF0000FF.
    lying_length[7 + 4 + 15 + 4] = 0xFF;  // the one comment claims 4 GiB
    lying_length[7 + 4 + 15 + 4 + 3] = 0xFF;
    OggBytes lying_count = tools::comment_packet({"TITLE=a song"});
    // The highest byte of the little-endian count: 1 becomes 0x7F000001. A reader that reserved
    // room for that many entries before checking the header's size would ask for a huge
    // allocation.
    lying_count[7 + 4 + 15 + 3] = 0x7F;  // 2^31 comments
    const OggBytes over_bound = *tools::with_comments(plain, {"DESCRIPTION=" + std::string(33 * 1024 * 1024, 'x')});
    const OggBytes lies_about_length = *tools::with_comment_packet(plain, lying_length);
    const OggBytes lies_about_count = *tools::with_comment_packet(plain, lying_count);
    OggBytes cut_in_setup = plain;
    cut_in_setup.resize(200);
    OggBytes cut_after_identification = plain;
    // 27 bytes of page header, one segment table entry and the 30-byte identification packet make
    // 58, so the cut falls exactly between two pages.
    cut_after_identification.resize(58);  // the first page: the identification header
    struct Case {
        const char* name;
        OggBytes bytes;
        std::string error;
    };
    const Case cases[] = {
        {"headers beyond the bound", over_bound, "the Ogg Vorbis headers are too large"},
        {"a comment longer than its header", lies_about_length, "the Ogg Vorbis headers are malformed"},
        {"more comments than the header holds", lies_about_count, "the Ogg Vorbis headers are malformed"},
        {"cut in the headers", cut_in_setup, "the Ogg Vorbis headers are incomplete"},
        {"cut after the first header", cut_after_identification, "the Ogg Vorbis headers are incomplete"},
        {"Ogg magic then junk", {'O', 'g', 'g', 'S', 0, 2, 1, 2, 3, 4, 5, 6, 7, 8}, "not an Ogg Vorbis stream"},
        {"nine channels", file_bytes("nine-channels.ogg"), "unsupported channel count"},
    };
    for (const Case& c : cases) EXPECT_EQ(open_error(c.bytes), c.error) << c.name;
}

// A voice cannot change its rate or channels, so the sound ends where a
// chained stream changes them (a chain of one format is compared above).
TEST(OggVorbis, ChainedStreamEndsWhereTheFormatChanges) {
    const auto mono = file_bytes("mono-22050.ogg");
    const auto stereo = file_bytes("stereo-44100.ogg");
    const auto mono_alone = decode(memory_source(mono));
    ASSERT_TRUE(mono_alone) << mono_alone.error();
    auto then_stereo = mono;
    // Ogg streams are chained by plain concatenation. The second one differs in both rate and
    // channel count.
    then_stereo.insert(then_stereo.end(), stereo.begin(), stereo.end());
    const auto cut = decode(memory_source(then_stereo));
    ASSERT_TRUE(cut) << cut.error();
    EXPECT_EQ(cut->channels, 1);
    // Equality shows both halves of the rule: the first stream plays to its end, and nothing of
    // the second is appended.
    EXPECT_EQ(cut->samples, mono_alone->samples);
}

TEST(WaveLayout, ChunkPastTheEndIsCutToTheFile) {
    using namespace testing_wave;
    Bytes file = wave(fmt_body(1, 1, 8000, 16, false), Bytes(10, 0));
    // The data is the last 10 bytes and its little-endian size field the 4 before them. Setting
    // the two low bytes makes it claim 65535 bytes; the 10 present, at 2 bytes a frame, give the 5
    // frames expected.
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
