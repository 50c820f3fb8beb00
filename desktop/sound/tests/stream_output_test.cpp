#include "desktop/sound/stream_output.hpp"

#include <chrono>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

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
struct Rig {
    explicit Rig(Plans plans) {
        auto owned = std::make_unique<FakeRenderDevice>(std::move(plans));
        device = owned.get();
        output = std::make_shared<StreamOutput>(std::move(owned), kLinger);
        player = std::make_unique<SoundPlayer>(output);
    }
    // The device's clock when the sound's thread got back.
    std::chrono::nanoseconds play(const testing_wave::Bytes& clip) {
        player->play_switch_sound(clip);
        return device->now();
    }
    void until_released() {
        for (int i = 0; i < 10000 && device->open_streams > 0; ++i) std::this_thread::sleep_for(1ms);
        ASSERT_EQ(device->open_streams, 0) << "the stream outlived its linger";
    }

    FakeRenderDevice* device;
    std::shared_ptr<StreamOutput> output;
    std::unique_ptr<SoundPlayer> player;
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

std::string warnings(const std::string& log) {
    std::string kept;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("warning ")) kept += line + "\n";
    return kept;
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
// a failed opening (logged once for its text, its sounds still ending).
TEST(StreamOutput, TheNextSoundOpensOnTheDeviceInUseNow) {
    struct Case {
        const char* name;
        Plans plans;
        int sounds;
        const char* log;
    };
    const StreamPlan failing{.format = kStereo48, .fails = Fails::padding, .fails_after_frames = 960};
    const StreamPlan stereo{.format = kStereo48}, mono{.format = kMono44};
    const Case cases[] = {
        {"the stream failed", {failing, mono}, 2, "warning the sound output stopped: padding failed\n"},
        {"the default changed between sounds", {stereo, mono}, 2, ""},
        {"the device was gone for two sounds", {stereo, std::unexpected(std::string("gone")), std::unexpected(std::string("gone")), mono}, 4,
         "warning could not open an audio output device: gone\n"},
    };
    const auto clip = testing_wave::level_wave(48000, 2, 9600, 0.5f);  // 0.2 s
    for (const Case& c : cases) {
        Rig rig(c.plans);
        std::string text;
        for (int i = 0; i < c.sounds; ++i) {
            LogCapture log("pexlor_desktop::sound");
            const auto began = rig.device->now();
            const double took = seconds(rig.play(clip) - began);
            EXPECT_LE(took, 0.2 + 0.1) << c.name << ", sound " << i;
            rig.until_released();
            text += warnings(log.text());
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

}  // namespace
}  // namespace stream_output_test
}  // namespace pexlor::desktop::sound
