#include "desktop/sound/stream_output.hpp"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/sound/queue_depth_rule.hpp"
#include "desktop/sound/sound_player.hpp"
#include "desktop/sound/tests/fake_render_device.hpp"
#include "desktop/sound/tests/wave_bytes.hpp"
#include "system/tests/log_capture.hpp"

namespace pexlor::desktop::sound {
namespace stream_output_test {
namespace {

using namespace std::chrono_literals;
using pexlor::system::testing::LogCapture;
using testing::FakeRenderDevice;
using testing::StreamPlan;
using Fails = StreamPlan::Fails;
using Plans = std::deque<std::expected<StreamPlan, std::string>>;

constexpr OutputFormat kStereo48{48000, 2, SampleEncoding::float32};
constexpr OutputFormat kMono44{44100, 1, SampleEncoding::float32};
constexpr std::chrono::milliseconds kLinger{50};

// A player on the fake device; the device stays reachable for the checks.
// The device's clock waits for the sound threads to keep ahead of it, and
// after a sound it stands still until the test's next step, so what the test
// reads of it is where the output was when the sound ended, however late the
// machine runs the test.
struct Rig {
    explicit Rig(Plans plans) {
        auto owned = std::make_unique<FakeRenderDevice>(std::move(plans));
        device = owned.get();
        output = std::make_shared<StreamOutput>(std::move(owned), kLinger);
        player = std::make_unique<SoundPlayer>(output);
        device->set_gate([this] {
            Mixer* mixer = player->output();
            if (!mixer) return true;
            if (hold && mixer->voice_count() == 0) return false;
            return mixer->voices_behind() == 0;
        });
    }
    ~Rig() { output->close(); }
    // The device's clock when the sound's thread got back.
    std::chrono::nanoseconds play(const testing_wave::Bytes& clip) {
        hold = true;
        player->play_switch_sound(clip);
        return device->now();
    }
    // Until the stream has lingered and gone: at most a few seconds on the device's clock.
    void until_released() {
        hold = false;
        const auto began = device->now();
        while (device->open_streams > 0 && device->now() - began < 5s) std::this_thread::sleep_for(1ms);
        ASSERT_EQ(device->open_streams, 0) << "the stream outlived its linger";
    }

    FakeRenderDevice* device;
    std::shared_ptr<StreamOutput> output;
    std::unique_ptr<SoundPlayer> player;
    std::atomic<bool> hold{false};
};

// The frames of a stream that are not silent, and where the first is.
struct Heard {
    std::size_t frames = 0;
    std::size_t first = 0;
    std::size_t span = 0;  // from the first sounding frame to the last
    float level = 0;
};
Heard heard(const FakeRenderDevice::Written& stream) {
    Heard h;
    const std::size_t channels = stream.format.channels;
    std::size_t last = 0;
    bool any = false;
    for (std::size_t f = 0; f < stream.samples.size() / channels; ++f) {
        const float s = stream.samples[f * channels];
        if (s == 0.0f) continue;
        if (!any) h.first = f;
        any = true;
        last = f;
        ++h.frames;
        h.level = s;
    }
    h.span = any ? last - h.first + 1 : 0;
    return h;
}

double seconds(std::chrono::nanoseconds t) { return std::chrono::duration<double>(t).count(); }

// A stream that fails while a sound plays must not hold that sound's thread:
// it ends about when the sound would have, and its voice is gone.
TEST(StreamOutput, AFailingStreamEndsItsSoundOnTime) {
    struct Case {
        const char* name;
        Fails fails;
        std::size_t after;
    };
    const Case cases[] = {
        {"padding fails mid-sound", Fails::padding, 4800},
        {"a write fails mid-sound", Fails::write, 9600},
        {"the stream fails to start", Fails::start, 0},
        {"the wait for the device fails mid-sound", Fails::wait, 4800},
    };
    const auto clip = testing_wave::level_wave(48000, 2, 24000, 0.5f);  // 0.5 s
    for (const Case& c : cases) {
        Rig rig({StreamPlan{.format = kStereo48, .fails = c.fails, .fails_after_frames = c.after}});
        LogCapture log("pexlor_desktop::sound");
        const double ended = seconds(rig.play(clip));
        // Paced, not at once: early only by what the device buffer held when it failed.
        EXPECT_GE(ended, 0.5 - 0.1) << c.name;
        EXPECT_LE(ended, 0.5 + 0.1) << c.name;
        EXPECT_EQ(rig.player->output()->voice_count(), 0u) << c.name;
        EXPECT_NE(log.text().find("warning the sound output stopped: "), std::string::npos) << c.name << log.text();
    }
}

// Each run of sounds opens a stream on the device that is the default then,
// in its format then: after a failure, after the default changed, and after
// a failed opening (logged once for its text, its sounds still ending), the
// first sound's too: no device yet, or one a game holds in exclusive mode.
TEST(StreamOutput, TheNextSoundOpensOnTheDeviceInUseNow) {
    struct Case {
        const char* name;
        Plans plans;
        int sounds;
        const char* log;
        const char* scheduling_refused = nullptr;
    };
    const StreamPlan failing{.format = kStereo48, .fails = Fails::padding, .fails_after_frames = 960};
    const StreamPlan stereo{.format = kStereo48}, mono{.format = kMono44};
    const Case cases[] = {
        {"the stream failed", {failing, mono}, 2, "warning the sound output stopped: padding failed\n"},
        {"the default changed between sounds", {stereo, mono}, 2, ""},
        {"the device was gone for two sounds", {stereo, std::unexpected(std::string("gone")), std::unexpected(std::string("gone")), mono}, 4,
         "warning could not open an audio output device: gone\n"},
        {"no device at the first sound, then one", {std::unexpected(std::string("no device")), mono}, 2,
         "warning could not open an audio output device: no device\n"},
        {"the device busy at the first sound, then free", {std::unexpected(std::string("AUDCLNT_E_DEVICE_IN_USE")), mono}, 2,
         "warning could not open an audio output device: AUDCLNT_E_DEVICE_IN_USE\n"},
        {"a wait for the device failed", {StreamPlan{.format = kStereo48, .fails = Fails::wait, .fails_after_frames = 960}, mono}, 2,
         "warning the sound output stopped: waiting for the device failed\n"},
        {"no audio scheduling: played on", {stereo, mono}, 2, "warning the sound output runs without audio scheduling: no task\n",
         "no task"},
    };
    const auto clip = testing_wave::level_wave(48000, 2, 9600, 0.5f);  // 0.2 s
    for (const Case& c : cases) {
        Rig rig(c.plans);
        if (c.scheduling_refused) rig.device->refuse_scheduling(c.scheduling_refused);
        std::string text;
        for (int i = 0; i < c.sounds; ++i) {
            LogCapture log("pexlor_desktop::sound");
            const auto began = rig.device->now();
            const double took = seconds(rig.play(clip) - began);
            EXPECT_LE(took, 0.2 + 0.1) << c.name << ", sound " << i;
            rig.until_released();
            text += log.warnings();
        }
        EXPECT_EQ(text, c.log) << c.name;
        const auto streams = rig.device->streams();
        ASSERT_FALSE(streams.empty()) << c.name;
        const auto& last = streams.back();
        EXPECT_EQ(last.format.sample_rate, 44100u) << c.name;
        // 0.2 s at 44.1 kHz, mono: the last sound whole on the new device.
        const Heard h = heard(last);
        EXPECT_NEAR(static_cast<double>(h.frames), 8820.0, 2.0) << c.name;
        EXPECT_EQ(h.span, h.frames) << c.name;
        EXPECT_FLOAT_EQ(h.level, 0.3f) << c.name;  // 0.5 at 0.6, both channels averaged
    }
}

// A new stream holds one period of silence ahead of its sound and takes the
// sound without a gap; sounds within the linger share the running stream.
TEST(StreamOutput, AStreamStartsOnePeriodAheadAndLingers) {
    Rig rig({StreamPlan{.format = kStereo48}});
    // The second sound comes while the first one's stream lingers.
    const auto clip = testing_wave::level_wave(48000, 2, 9600, 0.5f);
    rig.play(clip);
    rig.play(clip);
    EXPECT_EQ(rig.device->opens, 1);
    rig.until_released();
    rig.play(clip);
    rig.until_released();
    const auto streams = rig.device->streams();
    ASSERT_EQ(streams.size(), 2u);
    const Heard first = heard(streams[0]), again = heard(streams[1]);
    EXPECT_EQ(first.first, 480u);
    EXPECT_EQ(first.frames, 2 * 9600u);
    EXPECT_EQ(again.first, 480u);
    EXPECT_EQ(again.frames, 9600u);
    EXPECT_EQ(again.span, 9600u);
}

// The queue's depth follows the device: three periods while it keeps up, a
// period more each time it ran dry (the output thread kept from it), up to
// the buffer, kept for the next stream, and a period less for each calm
// stretch, a stream's or the quiet between sounds, down to three again.
TEST(StreamOutput, TheQueueDeepensWhenTheDeviceRunsDryAndComesBackWhenCalm) {
    struct Sound {
        std::chrono::nanoseconds quiet_before;  // no stream open
        std::size_t frames;  // of a 48-kHz clip
        std::vector<std::size_t> runs_dry_at_frames;
        std::size_t most_periods, last_periods;  // queued at the most; after the stream's last write
    };
    struct Case {
        const char* name;
        std::vector<Sound> sounds;
    };
    constexpr std::size_t kSecond = 48000;
    constexpr std::size_t kStretch = kCalmStretch.count() * kSecond;
    const std::vector<std::size_t> seven_in_a_row(7, 4800), twelve_in_a_row(12, 4800);
    const Case cases[] = {
        {"a device that keeps up", {{0s, 19200, {}, 3, 3}}},
        {"one dry event, kept for the next stream", {{0s, 19200, {4800}, 4, 4}, {0s, 19200, {}, 4, 4}}},
        {"a run of dry events, back to back and within a stretch", {{0s, 4 * kSecond, {4800, 4800, 2 * kSecond, 3 * kSecond}, 7, 7}}},
        {"never above the buffer", {{0s, 2 * kSecond, twelve_in_a_row, 10, 10}}},
        {"a dry event at the buffer starts the calm again",
         {{0s, 8 * kSecond, {4800, 4800, 4800, 4800, 4800, 4800, 4800, 4 * kSecond}, 10, 10}}},
        {"a calm stretch on a running stream", {{0s, kStretch + kSecond, {4800, 4800}, 5, 4}}},
        {"calm down to three and no lower", {{0s, 2 * kStretch + kSecond, {4800}, 4, 3}, {60s, 19200, {}, 3, 3}}},
        {"a calm stretch with no stream open", {{0s, kSecond, seven_in_a_row, 10, 10}, {kCalmStretch, 19200, {}, 9, 9}}},
        {"a quiet minute after the whole buffer, then a stall again",
         {{0s, kSecond, seven_in_a_row, 10, 10}, {60s, 19200, {}, 3, 3}, {0s, 19200, {4800}, 4, 4}}},
    };
    for (const Case& c : cases) {
        Plans plans;
        for (const Sound& sound : c.sounds) plans.push_back(StreamPlan{.format = kStereo48, .runs_dry_at_frames = sound.runs_dry_at_frames});
        Rig rig(std::move(plans));
        for (const Sound& sound : c.sounds) {
            rig.device->pass(sound.quiet_before);
            rig.play(testing_wave::level_wave(48000, 2, sound.frames, 0.5f));
            rig.until_released();
        }
        const auto streams = rig.device->streams();
        ASSERT_EQ(streams.size(), c.sounds.size()) << c.name;
        for (std::size_t i = 0; i < streams.size(); ++i) {
            EXPECT_EQ(streams[i].most_queued, c.sounds[i].most_periods * 480) << c.name << ", sound " << i;
            EXPECT_EQ(streams[i].last_queued, c.sounds[i].last_periods * 480) << c.name << ", sound " << i;
            EXPECT_EQ(heard(streams[i]).span, c.sounds[i].frames) << c.name << ", sound " << i << " whole";
        }
    }
}

// A sound's thread gets back once the device has played its last frame, not
// once the frame was queued; closing the output (as the sound probe does right
// after) plays what the device still holds before the stream is released.
TEST(StreamOutput, ASoundEndsWhenHeardAndClosingPlaysWhatIsQueued) {
    Rig rig({StreamPlan{.format = kStereo48}});
    const auto clip = testing_wave::level_wave(48000, 2, 9600, 0.5f);
    rig.play(clip);
    const std::size_t played = rig.device->played_frames();
    EXPECT_GE(played, 480 + 9600u) << "one period of silence, then the sound";
    rig.output->close();
    const auto streams = rig.device->streams();
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_GT(streams[0].samples.size() / 2, played) << "the stream held more than it had played";
    EXPECT_EQ(streams[0].played, streams[0].samples.size() / 2);
    EXPECT_EQ(rig.device->open_streams, 0);
}

}  // namespace
}  // namespace stream_output_test
}  // namespace pexlor::desktop::sound
