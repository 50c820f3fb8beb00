/*
 * Plays generated WAV clips through a SoundPlayer into a RecordingOutput, or pushes samples
 * straight into a Mixer, and checks the floats and log text that come out. A player test builds a
 * clip in memory, makes a playing call that blocks until the sound has been pulled, then copies
 * the recording into Played to measure it. Tests that need voices to overlap pause the output,
 * start threads, wait on voice_count() and only then unpause. The mixer tests call mix()
 * themselves on one thread, so timing can't change their results.
 */
#include "desktop/sound/sound_player.hpp"

#include <bit>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/tests/store_test_support.hpp"
#include "desktop/sound/tests/recording_output.hpp"
#include "desktop/sound/tests/wave_bytes.hpp"
#include "system/tests/log_capture.hpp"

namespace pexlor::desktop::sound {
namespace sound_player_test {
namespace {

using pexlor::system::testing::LogCapture;
using testing::RecordingOutput;
using namespace testing_wave;

// A float WAV whose every sample is `level`, or a sine of `hertz` when set.
Bytes clip(std::uint32_t rate, std::uint16_t channels, std::size_t frames, float level, double hertz = 0) {
    Bytes data;
    for (std::size_t f = 0; f < frames; ++f) {
        // The phase comes from the frame index in double instead of a running sum, so rounding
        // doesn't build up over a long clip. At rate 48000 and 1000 hertz, frame 12 gives sin(pi /
        // 2), which is `level` itself.
        const float s = hertz > 0 ? level * static_cast<float>(std::sin(2 * std::numbers::pi * hertz * static_cast<double>(f) / rate)) : level;
        for (std::uint16_t c = 0; c < channels; ++c) put32(data, std::bit_cast<std::uint32_t>(s));
    }
    return wave(fmt_body(3, channels, rate, 32, false), data);
}

// One recording with the channel count needed to cut it into frames. `channels` must not be zero,
// since frames() divides by it, and a trailing partial frame is not counted.
struct Played {
    std::vector<float> samples;  // interleaved output frames
    std::size_t channels;
    std::size_t frames() const { return samples.size() / channels; }
    // The output frames that are not silent.
    std::size_t sounding() const {
        // A frame counts once however many of its channels sound, hence the break: {0.3, 0.3} adds
        // 1, not 2. Silence must be exactly 0.0f to be left out.
        std::size_t n = 0;
        for (std::size_t f = 0; f < frames(); ++f)
            for (std::size_t c = 0; c < channels; ++c)
                if (samples[f * channels + c] != 0.0f) {
                    ++n;
                    break;
                }
        return n;
    }
    // From the first sounding frame to the last.
    std::size_t sounding_span() const {
        // Only the first channel is looked at here, unlike in sounding(). `first` starts past the
        // end, so silent frames leave it above `last` and give 0. A span equal to sounding() means
        // there is no silent gap inside the sound.
        std::size_t first = frames(), last = 0;
        for (std::size_t f = 0; f < frames(); ++f)
            if (samples[f * channels] != 0.0f) {
                first = std::min(first, f);
                last = f;
            }
        return first > last ? 0 : last - first + 1;
    }
    // The sign is lost: a clip at -0.5 and one at 0.5 have the same peak.
    float peak() const {
        float p = 0;
        for (const float s : samples) p = std::max(p, std::fabs(s));
        return p;
    }
};

// The samples don't carry their layout, so `channels` has to match the format the output recorded
// in. Call it once the sound has ended, or the recording may still be growing.
Played record(RecordingOutput& output, std::uint16_t channels) { return {output.samples(), channels}; }

TEST(SoundPlayer, PlaysAtTheClampedVolumeAndWaitsToTheEnd) {
    struct Case {
        const char* name;
        float volume;
        float level;  // what reaches the output
    };
    // The clip is at 0.5, so volume 0.3 gives 0.15 and 1.5 is cut to 1 and gives 0.5. NaN has its
    // own row because it fails both comparisons of an ordinary clamp and would pass through it
    // unchanged.
    const Case cases[] = {
        {"0.3", 0.3f, 0.15f}, {"1.5 plays at 1", 1.5f, 0.5f}, {"0 is silent", 0.0f, 0.0f},
        {"below 0 is silent", -2.0f, 0.0f}, {"NaN is silent", std::nanf(""), 0.0f},
    };
    core::testing::ScratchFolder folder;
    const auto file = folder.file("level.wav");
    const Bytes level = clip(48000, 2, 4800, 0.5f);
    ASSERT_TRUE(core::platform::replace_file(file, std::string_view(reinterpret_cast<const char*>(level.data()), level.size())));
    for (const Case& c : cases) {
        // A new output for each case keeps earlier samples out of peak(): with a shared one, the
        // 0.5 of the second case would still be there for the silent ones.
        auto output = std::make_shared<RecordingOutput>(RecordingOutput::Options{});
        SoundPlayer player(output);
        player.play_sound_file(file, c.volume);
        // Returned only once every frame was pulled, a silent sound too.
        const Played played = record(*output, 2);
        // At least, not exactly: the recording can go on with silence after the clip's last frame.
        EXPECT_GE(played.frames(), 4800u) << c.name;
        EXPECT_FLOAT_EQ(played.peak(), c.level) << c.name;
    }
}

TEST(SoundPlayer, SwitchClipsPlayAtSixTenths) {
    auto output = std::make_shared<RecordingOutput>(RecordingOutput::Options{});
    SoundPlayer player(output);
    // At full level the recorded peak is the switch clip's gain itself, 1.0 * 0.6.
    const Bytes bytes = clip(48000, 2, 2400, 1.0f);
    player.play_switch_sound(bytes);
    EXPECT_FLOAT_EQ(record(*output, 2).peak(), 0.6f);
}

TEST(SoundPlayer, OverlappingVoicesAreSummedThenClamped) {
    struct Case {
        float a, b, want;  // switch clips play at 0.6
    };
    // The limit applies to the sum: 0.3 * 0.6 + 0.4 * 0.6 = 0.42 stays as it is, while 0.54 + 0.54
    // = 1.08 is cut to 1, and likewise below zero.
    for (const Case c : {Case{0.3f, 0.4f, 0.42f}, Case{0.9f, 0.9f, 1.0f}, Case{-0.9f, -0.9f, -1.0f}}) {
        auto output = std::make_shared<RecordingOutput>(RecordingOutput::Options{});
        SoundPlayer player(output);
        // Paused before anything plays, so neither clip can advance until both are in the mixer.
        // Otherwise frame 0 might hold one voice alone.
        output->pause(true);
        // The mixer has to exist before the first sound, because the wait below dereferences it
        // while the threads are still starting.
        ASSERT_NE(player.output(), nullptr);
        const Bytes first = clip(48000, 2, 9600, c.a), second = clip(48000, 2, 9600, c.b);
        // Each call blocks until its sound ends, so two sounds can only overlap from two threads.
        // The clips are captured by reference and outlive both threads because of the joins.
        std::thread one([&] { player.play_switch_sound(first); });
        std::thread two([&] { player.play_switch_sound(second); });
        while (player.output()->voice_count() < 2) std::this_thread::yield();
        // This must come before the joins: the threads return only after their frames are pulled,
        // so joining first would hang.
        output->pause(false);
        one.join();
        two.join();
        const Played played = record(*output, 2);
        ASSERT_GT(played.samples.size(), 0u);
        EXPECT_FLOAT_EQ(played.samples[0], c.want) << c.a << " + " << c.b;
    }
}

// Between sounds nothing renders; the next sound starts the output again
// and is heard from its first frame to its last, its silent tail included.
TEST(SoundPlayer, TheOutputStopsBetweenSoundsAndTheNextIsHeardWhole) {
    auto output = std::make_shared<RecordingOutput>(RecordingOutput::Options{});
    SoundPlayer player(output);
    const Bytes bytes = clip(48000, 2, 2400, 0.5f);
    for (const char* round : {"the first sound", "a sound after the output stopped"}) {
        player.play_switch_sound(bytes);
        // Gives the output up to 5000 sleeps of 1 ms to stop by itself. The recording is read only
        // after that, when its silent tail no longer grows.
        for (int i = 0; i < 5000 && output->running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_FALSE(output->running()) << round;
        const Played played = record(*output, 2);
        // 2400 sounding frames within a span of 2400 mean that no frame was lost and no gap was
        // put in.
        EXPECT_EQ(played.sounding(), 2400u) << round;
        EXPECT_EQ(played.sounding_span(), 2400u) << round;
        // The sound has to begin on the very first recorded frame, at 0.5 * 0.6. at() throws on an
        // empty recording where [] would read out of bounds.
        EXPECT_FLOAT_EQ(played.samples.at(0), 0.3f) << round;
        // The tail must hold at least 1920 more frames, which is 40 ms at 48 kHz.
        EXPECT_GE(played.frames(), 2400u + 1920u) << round;
        const int pulls = output->pulls;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(output->pulls, pulls) << round << ": pulled while nothing plays";
        // Without this the second round would also count the first one's frames, 4800 instead of
        // 2400.
        output->clear();
    }
}

// On the mixer alone, with the whole sound buffered: no thread can fall behind.
TEST(Mixer, ResamplesToTheOutputRateKeepingDurationAndPitch) {
    struct Case {
        std::uint32_t rate;
        std::uint16_t channels;
    };
    // The rates cover going up (44100, 22050), going down (96000) and no change (48000).
    for (const Case c : {Case{44100, 1}, Case{48000, 2}, Case{22050, 2}, Case{96000, 1}}) {
        std::vector<float> sine;
        for (std::uint32_t f = 0; f < c.rate; ++f)  // one second of 1 kHz
            for (std::uint16_t ch = 0; ch < c.channels; ++ch)
                sine.push_back(0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 1000.0 * f / c.rate)));
        // The buffer is sized in frames to one second at the source rate, so the whole sine fits
        // before this same thread begins to mix.
        auto voice = std::make_shared<Voice>(c.rate, c.channels, 1.0f, c.rate);
        voice->push(sine);
        // Tells the voice that no more samples follow, so it can leave the mixer once drained and
        // let the loop below end.
        voice->finish();
        Mixer mixer;
        ASSERT_TRUE(mixer.add(voice));
        Played played{{}, 2};
        std::vector<float> block(480 * 2);
        while (mixer.voice_count() > 0) {
            mixer.mix(block, OutputFormat{48000, 2}, 0);
            // Blocks are appended whole, so the recording grows in steps of 480 frames and may end
            // in silence. That is why the duration is taken from sounding_span() and not from
            // frames().
            played.samples.insert(played.samples.end(), block.begin(), block.end());
        }
        // One second at 48 kHz, give or take the resampler's last frame.
        EXPECT_NEAR(static_cast<double>(played.sounding_span()), 48000.0, 2.0) << c.rate;
        // Counts cycles by their upward zero crossings. The sine starts at 0 with no negative
        // frame before it, so its first rise is missed, while the step from a last negative frame
        // into silence can add one. The tolerance of 1 covers both.
        std::size_t rising = 0;
        for (std::size_t f = 1; f < played.frames(); ++f) {
            // Both source channels carry the same sine and a mono voice goes to both sides, so
            // left and right must match exactly. The checks on the left channel then hold for the
            // right too.
            ASSERT_EQ(played.samples[f * 2], played.samples[f * 2 + 1]) << c.rate << " frame " << f;
            if (played.samples[(f - 1) * 2] < 0 && played.samples[f * 2] >= 0) ++rising;
        }
        EXPECT_NEAR(static_cast<double>(rising), 1000.0, 1.0) << c.rate;
        // Resampled frames need not land on the crest of the sine, hence a tolerance instead of
        // equality.
        EXPECT_NEAR(played.peak(), 0.5f, 0.01f) << c.rate;
    }
}

// Mono and stereo voices reach front left and right only, whatever the
// device's layout says its other channels are; centre and LFE stay silent.
TEST(Mixer, MapsVoicesToTheFrontsByTheChannelMask) {
    struct Case {
        const char* name;
        std::uint16_t channels;
        // WAVE speaker bits, lowest first: front left 0x1, front right 0x2, centre 0x4, LFE 0x8.
        std::uint32_t mask;
        std::vector<float> source;  // one frame of the voice
        std::vector<float> want;    // one frame of the output
    };
    const std::vector<float> mono{0.5f}, stereo{0.5f, -0.25f};
    // Stereo folds to mono by averaging: (0.5 - 0.25) / 2 = 0.125. A mask that is zero, too short
    // or without fronts still puts the voice on the first two channels. A source with as many
    // channels as the device passes unchanged.
    const Case cases[] = {
        {"mono on mono", 1, 0x4, mono, {0.5f}},
        {"stereo on mono", 1, 0x4, stereo, {0.125f}},
        {"mono on stereo", 2, 0x3, mono, {0.5f, 0.5f}},
        {"stereo on stereo", 2, 0x3, stereo, {0.5f, -0.25f}},
        {"mono on a device that names no speakers", 2, 0, mono, {0.5f, 0.5f}},
        {"mono on quad", 4, 0x33, mono, {0.5f, 0.5f, 0, 0}},
        {"mono on 5.1", 6, 0x3F, mono, {0.5f, 0.5f, 0, 0, 0, 0}},
        {"stereo on 5.1", 6, 0x3F, stereo, {0.5f, -0.25f, 0, 0, 0, 0}},
        {"mono on 5.1 with side speakers", 6, 0x60F, mono, {0.5f, 0.5f, 0, 0, 0, 0}},
        {"mono on 7.1", 8, 0x63F, mono, {0.5f, 0.5f, 0, 0, 0, 0, 0, 0}},
        {"stereo on 7.1", 8, 0x63F, stereo, {0.5f, -0.25f, 0, 0, 0, 0, 0, 0}},
        {"mono on a mask of fewer channels than the stream", 6, 0x3, mono, {0.5f, 0.5f, 0, 0, 0, 0}},
        {"mono on a pair without fronts", 2, 0x600, mono, {0.5f, 0.5f}},
        {"a 5.1 file on 5.1, as made", 6, 0x3F, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}},
        {"a 5.1 file on stereo: its fronts", 2, 0x3, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}, {0.1f, 0.2f}},
    };
    for (const Case& c : cases) {
        const auto source_channels = static_cast<std::uint16_t>(c.source.size());
        // The voice has the output's rate, so no resampling alters the values and the frame can be
        // compared exactly.
        auto voice = std::make_shared<Voice>(48000, source_channels, 1.0f, 16);
        std::vector<float> frames;
        for (int f = 0; f < 4; ++f) frames.insert(frames.end(), c.source.begin(), c.source.end());
        voice->push(frames);
        voice->finish();
        Mixer mixer;
        ASSERT_TRUE(mixer.add(voice));
        // Room for a single frame, so one mix() call yields just the frame that is compared.
        std::vector<float> out(c.channels);
        ASSERT_TRUE(mixer.mix(out, OutputFormat{48000, c.channels, SampleEncoding::float32, c.mask}, 0)) << c.name;
        EXPECT_EQ(out, c.want) << c.name;
    }
}

TEST(SoundPlayer, AtMostSixteenVoicesAndTheRestDropped) {
    auto output = std::make_shared<RecordingOutput>(RecordingOutput::Options{});
    SoundPlayer player(output);
    // While paused no voice can finish, so all the slots stay taken until the test lets go.
    output->pause(true);
    ASSERT_NE(player.output(), nullptr);
    const Bytes bytes = clip(48000, 2, 4800, 0.01f);
    std::vector<std::thread> playing;
    for (std::size_t i = 0; i < kMaxVoices; ++i) playing.emplace_back([&] { player.play_switch_sound(bytes); });
    while (player.output()->voice_count() < kMaxVoices) std::this_thread::yield();
    {
        // Capturing starts once the slots are full, so the text can be compared whole with the one
        // line the extra sound logs.
        LogCapture log("pexlor_desktop::sound");
        player.play_switch_sound(bytes);  // returns at once: nothing pulls yet
        EXPECT_EQ(log.text(), "debug sound dropped: 16 sounds are playing\n");
    }
    // The extra sound must not have pushed out one that was already waiting.
    EXPECT_EQ(player.output()->voice_count(), kMaxVoices);
    output->pause(false);
    for (auto& t : playing) t.join();
    EXPECT_EQ(player.output()->voice_count(), 0u);
}

// An output that cannot start is no verdict on the process: each sound tries
// again, each reason is logged once, and the first that starts is heard.
TEST(SoundPlayer, AnOutputThatCannotStartIsTriedAgainAtTheNextSound) {
    struct Case {
        const char* name;
        // One is used up by each opening; once they run out, the next opening succeeds.
        std::deque<std::string> refusals;
        const char* warnings;
        bool heard;  // the third sound
    };
    const Case cases[] = {
        {"the same reason every time", {"no device here", "no device here", "no device here"},
         "warning could not open an audio output device: no device here\n", false},
        {"one reason, another, then an output", {"no device here", "the device is busy"},
         "warning could not open an audio output device: no device here\n"
         "warning could not open an audio output device: the device is busy\n", true},
    };
    const Bytes bytes = clip(48000, 2, 480, 0.5f);
    core::testing::ScratchFolder folder;
    ASSERT_TRUE(core::platform::replace_file(folder.file("there.wav"), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    for (const Case& c : cases) {
        auto output = std::make_shared<RecordingOutput>(RecordingOutput::Options{.refusals = c.refusals});
        SoundPlayer player(output);
        LogCapture log("pexlor_desktop::sound");
        player.play_switch_sound(bytes);
        player.play_switch_sound(bytes);
        player.play_sound_file(folder.file("there.wav"), 1.0f);
        player.play_sound_file(folder.file("missing.wav"), 1.0f);  // tries nothing: the file is not there
        EXPECT_EQ(log.warnings(), c.warnings + ("warning could not open sound file: " + folder.file("missing.wav") + "\n")) << c.name;
        // Refused openings count too: one for each of the first three calls, none for the missing
        // file.
        EXPECT_EQ(output->opens, 3) << c.name;
        EXPECT_EQ(record(*output, 2).sounding() >= 480u, c.heard) << c.name;
    }
}

TEST(SoundPlayer, ConcurrentFirstSoundsOpenTheOutputOnce) {
    auto output = std::make_shared<RecordingOutput>(RecordingOutput::Options{});
    SoundPlayer player(output);
    const Bytes bytes = clip(48000, 2, 480, 0.5f);
    std::vector<std::thread> first;
    // Eight threads stay below the sixteen-voice limit, so no sound is dropped, whichever thread
    // gets to open the output.
    for (int i = 0; i < 8; ++i) first.emplace_back([&] { player.play_switch_sound(bytes); });
    for (auto& t : first) t.join();
    EXPECT_EQ(output->opens, 1);
    // How far the clips overlap depends on the threads: from 480 frames when they all coincide to
    // 3840 end to end.
    EXPECT_GE(record(*output, 2).sounding(), 480u);
}

// The process closes its output before it exits: nothing may pull or open
// it again afterwards, and a sound then must not wait for an output.
TEST(SoundPlayer, AClosedOutputHasEndedAndNothingReopensIt) {
    struct Case {
        const char* name;
        bool sound_first;
    };
    const Case cases[] = {{"closed after a sound", true}, {"closed before any sound", false}};
    const Bytes bytes = clip(48000, 2, 480, 0.5f);
    for (const Case& c : cases) {
        auto output = std::make_shared<RecordingOutput>(RecordingOutput::Options{});
        SoundPlayer player(output);
        if (c.sound_first) player.play_switch_sound(bytes);
        // Read before closing, so the comparison after the late sound shows whether that sound
        // opened anything.
        const int opens = output->opens;
        player.close_output();
        EXPECT_FALSE(output->pulling()) << c.name;
        // output() opens on demand before a close, as other tests here rely on; after one it has
        // to give null instead.
        EXPECT_EQ(player.output(), nullptr) << c.name;
        player.play_switch_sound(bytes);
        EXPECT_EQ(output->opens, opens) << c.name;
        EXPECT_EQ(output->opens, c.sound_first ? 1 : 0) << c.name;
    }
}

TEST(SoundPlayer, UndecodableSoundsAreLoggedAndSkipped) {
    auto output = std::make_shared<RecordingOutput>(RecordingOutput::Options{});
    SoundPlayer player(output);
    LogCapture log("pexlor_desktop::sound");
    player.play_sound_file(testing::fixture("text.mp3"), 1.0f);
    // Begins like an MP3 with an ID3 tag, but no audio follows.
    const Bytes junk = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0, 'n', 'o', 'p', 'e'};
    player.play_switch_sound(junk);
    const std::string text = log.text();
    // The same warning precedes both sources, so each search runs on into the debug line that
    // names the file or the clip.
    EXPECT_NE(text.find("warning could not decode a sound clip\ndebug " + testing::fixture("text.mp3")), std::string::npos) << text;
    EXPECT_NE(text.rfind("warning could not decode a sound clip\ndebug the clip: "), std::string::npos) << text;
    EXPECT_EQ(record(*output, 2).sounding(), 0u);
}

TEST(OutputSamples, IntegerOutputNeverWraps) {
    struct Case {
        SampleEncoding encoding;
        std::vector<std::uint8_t> want;  // of 1.0, -1.0, 0.5
    };
    // Bytes are little-endian. In 16 bits 1.0 * 32768 doesn't fit and would wrap to -32768, so it
    // has to stop at 0x7FFF, while 0.5 gives 0x4000. The 32-bit maximum has no exact float:
    // 2147483647 rounds up to 2147483648, so a limit applied in float would still overflow.
    const Case cases[] = {
        {SampleEncoding::pcm16, {0xFF, 0x7F, 0x00, 0x80, 0x00, 0x40}},
        {SampleEncoding::pcm24, {0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80, 0x00, 0x00, 0x40}},
        {SampleEncoding::pcm32, {0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x40}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> out(c.want.size());
        encode_samples(std::vector<float>{1.0f, -1.0f, 0.5f}, c.encoding, out);
        EXPECT_EQ(out, c.want) << static_cast<int>(c.encoding);
    }
}

}  // namespace
}  // namespace sound_player_test
}  // namespace pexlor::desktop::sound
