/*
 * Runs the audio capture thread's function on the test's own thread, against a scripted loopback
 * device and a virtual clock. A CaptureRun holds the slots through which the function shares its
 * stop flag, latest frame, status and callback. Each test scripts attempts made of waits and
 * packets, calls run(), then reads the slots, the collected frames and the device's call list.
 * Expected frames come from a separate analyser fed with the blocks the thread should have
 * analysed. Times are virtual, so pauses of seconds can be checked exactly.
 */
#include "desktop/audio/capture_thread.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "desktop/tests/support/break_lock.hpp"
#include "desktop/tests/support/scripted_loopback.hpp"
#include "system/common/system_error.hpp"
#include "system/tests/log_capture.hpp"

namespace pexlor::desktop::audio {
namespace capture_thread_test {
namespace {

using namespace std::chrono_literals;
using overlay::AudioFrame;
using desktop::testing::break_lock;
using testing::float_mix;
using testing::float_packet;
using testing::ScriptedAttempt;
using testing::ScriptedLoopback;
using testing::ScriptedPacket;
using testing::ScriptedWait;
using testing::Step;
using testing::VirtualClock;

// The thread under test on the test's own thread, with its slots.
struct CaptureRun {
    // source takes the clock and the stop flag, so both have to be declared ahead of it below:
    // members are built in declaration order, not in the order written here.
    explicit CaptureRun(std::vector<ScriptedAttempt> attempts) : source(std::move(attempts), clock, slots.stop) {}

    // The callback captures this, so the run must stay where it is while the callback is
    // installed. Without this call the callback slot stays empty and frames stays empty too.
    void collect_frames() {
        *slots.callback->lock() = std::make_shared<const std::function<void(AudioFrame)>>(
            [this](AudioFrame frame) { frames.push_back(std::move(frame)); });
    }
    // Blocks until the capture function returns, so the slots can be read afterwards without a
    // race.
    void run() { audio_capture_thread(source, *clock, slots); }
    CaptureStatus status() { return *slots.status->lock(); }
    AudioFrame latest() { return *slots.frame->lock(); }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    CaptureSlots slots{std::make_shared<std::atomic<bool>>(false),
                       std::make_shared<Guarded<AudioFrame>>(lock_rank::audio_frame),
                       std::make_shared<Guarded<CaptureStatus>>(lock_rank::capture_status),
                       std::make_shared<Guarded<std::optional<FrameCallback>>>(lock_rank::frame_callback)};
    ScriptedLoopback source;
    std::vector<AudioFrame> frames;
};

// Built with the same helpers and the system's own message for the code, so the expected texts do
// not depend on the wording or language of that message.
std::string system_text(std::string_view prefix, HResult result) {
    return system::format_system_error(prefix, system::system_message(result), result);
}

// Frames a fresh analyser makes from these block pairs, in order.
std::vector<AudioFrame> reference_frames(std::uint32_t rate,
                                         const std::vector<std::pair<std::vector<float>, std::vector<float>>>& blocks) {
    // One analyser serves all the pairs and counts its frames, so the list must hold just the
    // blocks the thread analysed, in that order. An extra or missing pair would shift seq.
    auto analyzer = spectrum_analyzer_new(rate);
    std::vector<AudioFrame> frames;
    for (const auto& [left, right] : blocks) frames.push_back(analyze_block_pair(analyzer, left, right));
    return frames;
}

// offset picks a later block of a continuous signal: with 2048 samples per block, offset 2048
// gives samples 2048 to 4095.
std::vector<float> block_of(const std::function<float(std::uint32_t)>& sample, std::uint32_t offset = 0) {
    std::vector<float> block(kFftSize);
    for (std::uint32_t i = 0; i < kFftSize; ++i) block[i] = sample(offset + i);
    return block;
}

// The rate is fixed at 48000, so a 2000 Hz tone repeats every 24 samples. The phase is worked out
// in double, as a float would lose precision for large i.
float tone(std::uint32_t i, float hertz, float gain = 0.8f) {
    return gain * static_cast<float>(std::sin(2.0 * std::numbers::pi * hertz * i / 48000.0));
}

ScriptedAttempt capturing(std::vector<ScriptedWait> waits, MixFormat format = float_mix()) {
    return {.format = format, .waits = std::move(waits)};
}

// The default of 50 ms is longer than the 33 ms kept between two analyses, so a full block in each
// such wait gives one frame per wait.
ScriptedWait with_packets(std::vector<ScriptedPacket> packets, std::chrono::milliseconds takes = 50ms) {
    return {.takes = takes, .packets = std::move(packets)};
}

// The order matters beyond mere set-up: the id is read before the endpoint is released, the mix
// format is kept until initialize has used it, and the event is attached before start. On stop,
// what was acquired last goes first, and COM is closed after the last interface is gone.
TEST(CaptureAttempt, SetsUpInOrderAndReleasesEverythingOnStop) {
    CaptureRun run({capturing({ScriptedWait{.answer = kWaitTimedOut}})});
    run.run();
    const std::vector<std::string> want = {
        "com", "enumerator", "endpoint", "client", "endpoint id", "release endpoint", "release enumerator",
        "mix format", "initialize", "release mix format", "event", "attach", "capture client", "start",
        "release started", "release capture client", "release event", "release client", "uncom"};
    EXPECT_EQ(run.source.calls, want);
    EXPECT_TRUE(run.source.all_released());
    EXPECT_EQ(run.source.flags_seen, 0x60000u);
    // The wait is bounded, so the loop gets to look at the stop flag even when the event is not
    // signalled.
    for (auto timeout : run.source.wait_timeouts) EXPECT_EQ(timeout, 100u);
    // Stopped: not running, the format of the start kept, no error.
    EXPECT_EQ(audio_status_json(run.status(), {}).dump(),
              R"({"apo":{"configExists":false,"configPath":null,"error":null,"installPath":null,"installed":false,)"
              R"("writable":false},"channels":2,"error":null,"running":false,"sampleRate":48000})");
}

// Each row fails one step of the set-up. Whatever the earlier steps acquired must be released, and
// the step's text must reach both the status and the log.
TEST(CaptureAttempt, EachFailingStepEndsWithItsTextAndReleasesWhatItHeld) {
    struct Case {
        Step step;
        // A result code plus whether an object came with it. kOk with false is a success that
        // delivered nothing; it must end the attempt under the null-interface code and not be used
        // as a pointer.
        Acquired answer;
        std::string text;
    };
    const Case cases[] = {
        {Step::com, {0x80010106, false}, system_text("could not initialize COM on the audio thread", 0x80010106)},
        {Step::enumerator, {0x80040154, false}, system_text("could not create the audio device enumerator", 0x80040154)},
        {Step::enumerator, {kOk, false}, system_text("could not create the audio device enumerator", kNullInterface)},
        {Step::endpoint, {0x80070490, false}, system_text("could not find the default audio output", 0x80070490)},
        {Step::endpoint, {kOk, false}, system_text("could not find the default audio output", kNullInterface)},
        {Step::activate, {0x88890004, false},
         system_text("could not activate loopback on the default audio output", 0x88890004)},
        {Step::activate, {kOk, false},
         system_text("could not activate loopback on the default audio output", kNullInterface)},
        {Step::mix_format, {0x88890004, false}, system_text("could not read the audio mix format", 0x88890004)},
        {Step::initialize, {0x88890008, false}, system_text("could not initialize loopback capture", 0x88890008)},
        {Step::event, {0x80070008, false}, system_text("could not create the audio capture event", 0x80070008)},
        {Step::attach, {0x80070006, false}, system_text("could not attach the audio capture event", 0x80070006)},
        {Step::capture_client, {0x88890001, false},
         system_text("could not open the loopback capture client", 0x88890001)},
        {Step::capture_client, {kOk, false}, system_text("could not open the loopback capture client", kNullInterface)},
        {Step::start, {0x8889000A, false}, system_text("could not start loopback capture", 0x8889000A)},
    };
    for (const Case& c : cases) {
        // Created before the run, so that the warning written during it is caught.
        system::testing::LogCapture log("pexlor_desktop::audio::capture");
        CaptureRun run({{.failing_step = c.step, .failure = c.answer}});
        run.run();
        const std::string at = c.text;
        EXPECT_EQ(run.status().error, c.text) << at;
        EXPECT_FALSE(run.status().running) << at;
        EXPECT_FALSE(run.latest().running) << at;
        EXPECT_TRUE(run.source.all_released()) << at;
        // COM is closed just when it was opened: closing it after a failed initialisation would
        // unbalance the thread's COM count.
        EXPECT_EQ(std::ranges::count(run.source.calls, "uncom"), c.step == Step::com ? 0 : 1) << at;
        EXPECT_EQ(log.text(), "warning audio capture stopped: " + c.text + "\n") << at;
    }
}

// A format can be refused although reading it succeeded: it may be null, have unusable numbers or
// carry an unknown tag. The last row fills in the other fields so that the check of the numbers
// passes and the tag is what gets refused.
TEST(CaptureAttempt, RefusedMixFormatsEndTheAttempt) {
    struct Case {
        std::optional<MixFormat> format;
        const char* text;
    };
    const Case cases[] = {
        {std::nullopt, "the audio mix format was null"},
        {MixFormat{.tag = kFormatIeeeFloat, .channels = 2}, "the audio mix format is invalid"},
        {MixFormat{.tag = 0x0002, .channels = 2, .sampleRate = 48000, .blockAlign = 4, .bitsPerSample = 4},
         "the audio mix format tag 0x0002 is unsupported"},
    };
    for (const Case& c : cases) {
        CaptureRun run({{.format = c.format}});
        run.run();
        EXPECT_EQ(run.status().error, c.text);
        EXPECT_TRUE(run.source.all_released()) << c.text;
        // The refusal comes before initialize, so the client is not set up with a format the
        // reader cannot decode.
        EXPECT_EQ(std::ranges::count(run.source.calls, "initialize"), 0) << c.text;
    }
}

// Failures inside the running loop: an unexpected answer from the wait, then each of the three
// packet calls. Wait answers are printed as plain hex without padding, so 0x80 stays "0x80".
TEST(CaptureLoop, FailuresEndTheAttempt) {
    struct Case {
        ScriptedWait wait;
        std::string text;
    };
    // 16 frames are far short of a 2048-frame block, so no analysis takes place in these cases.
    const auto packet = float_packet(16, 2, [](auto, auto) { return 0.1f; });
    const Case cases[] = {
        {{.answer = 0xFFFFFFFF}, "audio capture event wait failed (0xffffffff)"},
        {{.answer = 0x80}, "audio capture event wait failed (0x80)"},
        {{.packets = {packet}, .packet_size_failure = 0x88890004},
         system_text("could not read the next audio packet size", 0x88890004)},
        {{.packets = {packet}, .get_buffer_failure = 0x88890001}, system_text("could not read an audio packet", 0x88890001)},
        {{.packets = {packet}, .release_failure = 0x88890010}, system_text("could not release an audio packet", 0x88890010)},
    };
    for (const Case& c : cases) {
        CaptureRun run({capturing({c.wait})});
        run.run();
        EXPECT_EQ(run.status().error, c.text);
        EXPECT_TRUE(run.source.all_released()) << c.text;
    }
}

// Each case delivers the samples of one block in a different form, and the resulting frame must
// equal the one the reference analyser makes from the plain left and right samples.
TEST(CaptureLoop, PacketsBecomeTheBlocksTheAnalyserSees) {
    const auto left = [](std::uint32_t i) { return tone(i, 2000.0f); };
    const auto right = [](std::uint32_t i) { return tone(i, 300.0f, 0.3f); };
    // Filler for the channels that should be ignored, from -1.0 to 0.92. For frame 0 of channel 2,
    // 209458 % 97 is 35, which gives 35 / 50 - 1 = -0.3. If it leaked into either side, the frame
    // would differ.
    const auto noise = [](std::uint32_t i, std::uint16_t c) { return static_cast<float>((i * 7919u + c * 104729u) % 97) / 50.0f - 1.0f; };
    const auto zeros = block_of([](auto) { return 0.0f; });
    struct Case {
        const char* name;
        MixFormat format;
        std::vector<ScriptedPacket> packets;
        std::vector<float> want_left, want_right;
    };
    // The bytes hold real tones, so this case fails if the reader decodes them in spite of the
    // silent flag.
    auto silent = float_packet(2048, 2, [&](std::uint32_t f, std::uint16_t c) { return c == 0 ? left(f) : right(f); });
    silent.flags = kBufferFlagSilent;
    auto null_data = float_packet(2048, 2, [](auto, auto) { return 0.5f; });
    null_data.null_data = true;
    // Four bytes per frame: two channels of two bytes, low byte first. With the low bytes left at
    // zero, the high byte 0x40 gives 0x4000 = 16384, and 16384 / 32768 = 0.5; 0xC0 gives -16384
    // and so -0.5.
    ScriptedPacket i16{.bytes = std::vector<std::uint8_t>(2048 * 4), .frames = 2048};
    for (std::size_t f = 0; f < 2048; ++f) {
        i16.bytes[f * 4 + 1] = 0x40;  // left 0.5
        i16.bytes[f * 4 + 3] = 0xC0;  // right -0.5
    }
    std::vector<ScriptedPacket> spread;
    // Packets of 1000, 1000 and 48 frames add up to 2048. Adding start to f keeps the tone
    // continuous, so a lost or repeated frame at a seam would change the result.
    for (std::uint32_t start : {0u, 1000u, 2000u}) {
        spread.push_back(float_packet(start == 2000 ? 48 : 1000, 2,
                                      [&](std::uint32_t f, std::uint16_t c) { return c == 0 ? left(start + f) : right(start + f); }));
    }
    // blockAlign has to agree with the rest: 2 channels times 16 bits is 4 bytes per frame.
    MixFormat i16_mix{.tag = kFormatPcm, .channels = 2, .sampleRate = 48000, .blockAlign = 4, .bitsPerSample = 16};
    const Case cases[] = {
        {"stereo", float_mix(),
         {float_packet(2048, 2, [&](std::uint32_t f, std::uint16_t c) { return c == 0 ? left(f) : right(f); })},
         block_of(left), block_of(right)},
        {"mono reads its one channel on both sides", float_mix(48000, 1),
         {float_packet(2048, 1, [&](std::uint32_t f, std::uint16_t) { return left(f); })}, block_of(left),
         block_of(left)},
        {"5.1 uses the first two channels", float_mix(48000, 6),
         {float_packet(2048, 6,
                       [&](std::uint32_t f, std::uint16_t c) { return c == 0 ? left(f) : c == 1 ? right(f) : noise(f, c); })},
         block_of(left), block_of(right)},
        {"a silent packet counts as zeros", float_mix(), {silent}, zeros, zeros},
        {"a packet without data counts as zeros", float_mix(), {null_data}, zeros, zeros},
        {"16-bit integers", i16_mix, {i16}, block_of([](auto) { return 0.5f; }), block_of([](auto) { return -0.5f; })},
        {"a block spread over three packets", float_mix(), spread, block_of(left), block_of(right)},
        {"zero-frame packets add nothing", float_mix(),
         {ScriptedPacket{}, float_packet(2048, 2, [&](std::uint32_t f, std::uint16_t c) { return c == 0 ? left(f) : right(f); }),
          ScriptedPacket{}},
         block_of(left), block_of(right)},
    };
    for (const Case& c : cases) {
        CaptureRun run({capturing({with_packets(c.packets)}, c.format)});
        run.collect_frames();
        run.run();
        const auto want = reference_frames(48000, {{c.want_left, c.want_right}});
        // Asserted rather than expected, because the lines below index the first frame.
        ASSERT_EQ(run.frames.size(), 1u) << c.name;
        EXPECT_EQ(run.frames[0], want[0]) << c.name;
        EXPECT_EQ(run.frames[0].seq, 1u) << c.name;
        EXPECT_TRUE(run.frames[0].running) << c.name;
        EXPECT_TRUE(run.source.all_released()) << c.name;
    }
}

// Both sides read the same channel, so they must match exactly and the direction must be exactly
// 0, with no rounding residue. k * 2048 + f carries the tone on across the four blocks.
TEST(CaptureLoop, MonoHasNoDirection) {
    std::vector<ScriptedWait> waits;
    for (std::uint32_t k = 0; k < 4; ++k)
        waits.push_back(with_packets({float_packet(2048, 1, [&](std::uint32_t f, auto) { return tone(k * 2048 + f, 2000.0f); })}));
    CaptureRun run({capturing(waits, float_mix(48000, 1))});
    run.collect_frames();
    run.run();
    ASSERT_EQ(run.frames.size(), 4u);
    for (const auto& frame : run.frames) {
        EXPECT_EQ(frame.left, frame.right);
        EXPECT_EQ(frame.leftTexture, frame.rightTexture);
        EXPECT_EQ(frame.direction, 0.0f);
        // An untouched frame would pass the three checks above as well; a texture above zero shows
        // that the tone was really analysed.
        EXPECT_GT(frame.leftTexture, 0.0f);
    }
}

// 4096 frames fill two blocks within one wait. The first holds a constant 0.9 and the second a
// tone, at half level on the left. The reference analyser gets the second block alone, so the
// skipped one must leave no trace in the thread's analyser.
TEST(CaptureLoop, OnePacketCompletingTwoBlocksAnalysesOnlyTheLater) {
    const auto sample = [](std::uint32_t f, std::uint16_t c) { return f < 2048 ? 0.9f : tone(f, 4500.0f) * (c + 1) * 0.5f; };
    CaptureRun run({capturing({with_packets({float_packet(4096, 2, sample)})})});
    run.collect_frames();
    run.run();
    const auto want = reference_frames(
        48000, {{block_of([&](std::uint32_t i) { return sample(i, 0); }, 2048), block_of([&](std::uint32_t i) { return sample(i, 1); }, 2048)}});
    ASSERT_EQ(run.frames.size(), 1u);
    EXPECT_EQ(run.frames[0], want[0]);
}

TEST(CaptureLoop, AnalysisWaitsThirtyThreeMillisecondsBetweenFrames) {
    // A block every 11 ms: frames at 33, 66 and 99 ms; the blocks between are dropped.
    std::vector<ScriptedWait> waits;
    // The pairs the reference analyser gets: blocks 3, 6 and 9, which arrive at 33, 66 and 99 ms.
    std::vector<std::pair<std::vector<float>, std::vector<float>>> analysed;
    for (std::uint32_t k = 1; k <= 9; ++k) {
        // Every block has its own pitch and right level, so analysing the wrong one shows. Block
        // 3, for example, is a 3000 Hz tone at 0.5 on the left and 0.3 on the right.
        const float level = 0.1f * static_cast<float>(k);
        waits.push_back(with_packets({float_packet(2048, 2, [&](std::uint32_t f, std::uint16_t c) { return tone(f, 1000.0f * k, c ? level : 0.5f); })}, 11ms));
        if (k % 3 == 0) {
            analysed.emplace_back(block_of([&](std::uint32_t i) { return tone(i, 1000.0f * k, 0.5f); }),
                                  block_of([&](std::uint32_t i) { return tone(i, 1000.0f * k, level); }));
        }
    }
    CaptureRun run({capturing(waits)});
    run.collect_frames();
    run.run();
    const auto want = reference_frames(48000, analysed);
    ASSERT_EQ(run.frames.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(run.frames[i], want[i]) << i;
        // seq counts analysed frames, so dropped blocks leave no gaps in it.
        EXPECT_EQ(run.frames[i].seq, i + 1);
    }
}

TEST(CaptureLoop, TimedOutWaitsStillDrain) {
    // Loopback before Windows 10 1703 never signals; the packets are queued all the same.
    std::vector<ScriptedWait> waits;
    for (int k = 0; k < 3; ++k) {
        waits.push_back({.answer = kWaitTimedOut, .takes = 100ms,
                         .packets = {float_packet(2048, 2, [](std::uint32_t f, auto) { return tone(f, 2000.0f); })}});
    }
    CaptureRun run({capturing(waits)});
    run.collect_frames();
    run.run();
    // One frame per wait: a timeout must lead on to reading the packets and must neither skip them
    // nor end the attempt as a failure.
    EXPECT_EQ(run.frames.size(), 3u);
}

// One NaN sits in the left channel of the first block, at frame 100. The analyser lives on from
// block to block, so a NaN kept in it would spread to later frames. The first frame has to be
// finite as well.
TEST(CaptureLoop, ANanSampleLeavesNoLastingNan) {
    std::vector<ScriptedWait> waits;
    for (std::uint32_t k = 0; k < 3; ++k) {
        waits.push_back(with_packets({float_packet(2048, 2, [&](std::uint32_t f, std::uint16_t c) {
            return k == 0 && f == 100 && c == 0 ? std::numeric_limits<float>::quiet_NaN() : tone(k * 2048 + f, 2000.0f);
        })}));
    }
    CaptureRun run({capturing(waits)});
    run.collect_frames();
    run.run();
    ASSERT_EQ(run.frames.size(), 3u);
    for (const auto& frame : run.frames) {
        for (float v : frame.left) EXPECT_TRUE(std::isfinite(v));
        for (float v : {frame.direction, frame.energy, frame.leftThud, frame.rightThud, frame.leftTexture,
                        frame.rightTexture, frame.leftSnap, frame.rightSnap})
            EXPECT_TRUE(std::isfinite(v));
    }
}

// The callback runs on the capture thread itself. If that thread still held one of these locks,
// taking it again here would not succeed, so a callback that reads the slots depends on this rule.
TEST(CaptureLoop, FramesArePublishedWithNoLockHeld) {
    CaptureRun run({capturing({with_packets({float_packet(2048, 2, [](auto, auto) { return 0.25f; })})})});
    std::vector<bool> seen;
    *run.slots.callback->lock() = std::make_shared<const std::function<void(AudioFrame)>>([&](AudioFrame frame) {
        // Each lock is free, and the frame is already the latest.
        seen.push_back(run.slots.status->lock()->running);
        seen.push_back(*run.slots.frame->lock() == frame);
        seen.push_back(run.slots.callback->lock()->has_value());
    });
    run.run();
    EXPECT_EQ(seen, (std::vector<bool>{true, true, true}));
    // The end of the run clears the running flag in the stored frame but keeps the rest, so seq
    // still shows the last analysed frame.
    EXPECT_FALSE(run.latest().running);
    EXPECT_EQ(run.latest().seq, 1u);
}

// A missing callback, a broken frame lock or a broken callback lock costs just its own output. A
// broken status lock is different: the attempt cannot report that it runs, so it ends before
// start.
TEST(CaptureLoop, BrokenLocksSkipOnlyTheirOwnPart) {
    const auto one_block = [] { return capturing({with_packets({float_packet(2048, 2, [](auto, auto) { return 0.25f; })})}); };
    {
        CaptureRun run({one_block()});  // no callback installed
        run.run();
        EXPECT_EQ(run.latest().seq, 1u);
    }
    {
        CaptureRun run({one_block()});
        run.collect_frames();
        break_lock(*run.slots.frame);
        run.run();
        // The latest frame cannot be stored, yet the callback still gets it.
        EXPECT_EQ(run.frames.size(), 1u);
    }
    {
        CaptureRun run({one_block()});
        run.collect_frames();
        break_lock(*run.slots.callback);
        run.run();
        EXPECT_TRUE(run.frames.empty());
        // The reverse case: no callback is reached, but the latest frame is stored.
        EXPECT_EQ(run.latest().seq, 1u);
    }
    {
        system::testing::LogCapture log("pexlor_desktop::audio::capture");
        CaptureRun run({one_block(), one_block()});
        break_lock(*run.slots.status);
        run.run();
        // Both attempts fail with the same text, so one warning is logged, while the two "com"
        // calls below show that the retry did take place.
        EXPECT_EQ(log.text(), "warning audio capture stopped: audio status lock poisoned\n");
        EXPECT_EQ(std::ranges::count(run.source.calls, "start"), 0);
        EXPECT_EQ(std::ranges::count(run.source.calls, "com"), 2);
        EXPECT_TRUE(run.source.all_released());
    }
}

std::vector<ScriptedWait> idle_waits(std::chrono::milliseconds total) {
    // The division yields whole 100 ms waits: 10 s gives 100 of them, and a remainder below 100 ms
    // would be dropped.
    return std::vector<ScriptedWait>(static_cast<std::size_t>(total / 100ms), ScriptedWait{.answer = kWaitTimedOut, .takes = 100ms});
}

TEST(CaptureThread, NoticesAChangeOfTheDefaultDeviceAndCapturesTheNewOne) {
    system::testing::LogCapture log("pexlor_desktop::audio::capture");
    // The default changes between finding the endpoint and reading an id:
    // the endpoint's own id is the one to compare against.
    ScriptedAttempt first = capturing(idle_waits(10s));
    first.endpoint_id = "{endpoint-a}";
    ScriptedAttempt second = capturing({with_packets({float_packet(2048, 1, [](auto, auto) { return 0.5f; })})},
                                       float_mix(44100, 1));
    // Another rate, channel count and id, so the final status shows which of the two devices it
    // describes.
    second.endpoint_id = "{endpoint-b}";
    CaptureRun run({first, second});
    // The first attempt holds endpoint a, so this answer counts as a change at the first check.
    // Its script has 10 s of waits, far more than the 2 s to that check, so it does not end by
    // running out.
    run.source.default_ids = {"{endpoint-b}"};
    run.collect_frames();
    const Instant start = run.clock->instant;
    std::optional<Instant> failed_at;
    run.clock->on_sleep = [&, previous = run.clock->on_sleep] {
        // The hook runs after the clock has moved on by one 50 ms step. Taking that step off the
        // first sleep gives the moment the attempt failed.
        if (!failed_at) failed_at = run.clock->instant - 50ms;
        // The hook that was there before is still called, as replacing it outright would drop its
        // work.
        previous();
    };
    run.run();
    EXPECT_EQ(log.text(), "warning audio capture stopped: the default audio device changed\n");
    ASSERT_TRUE(failed_at);
    EXPECT_EQ(*failed_at - start, 2s);
    // The second attempt lasts 50 ms and so does not reach a check of its own.
    EXPECT_EQ(run.source.default_id_reads, 1);
    ASSERT_EQ(run.frames.size(), 1u);
    EXPECT_EQ(run.frames[0].seq, 1u);
    // The successful second start has cleared the earlier error and replaced the format.
    EXPECT_EQ(run.status(), (CaptureStatus{std::nullopt, 44100, 1, false}));
}

TEST(CaptureThread, DeviceChecksRunEveryTwoSecondsAndIgnoreAnUnreadableDefault) {
    CaptureRun run({capturing(idle_waits(7s))});
    // The middle answer is an id that could not be read. It must not count as a change, and the
    // check after it must still run. The script ends at 7 s, before a fourth check at 8 s.
    run.source.default_ids = {"{endpoint-a}", std::nullopt, "{endpoint-a}"};
    run.run();
    EXPECT_EQ(run.source.default_id_reads, 3);  // at 2, 4 and 6 s
    EXPECT_EQ(run.status().error, std::nullopt);
}

// Without an id of its own the endpoint has nothing to be compared with, so the checks due at 2
// and 4 s do not even read the default. Comparing anyway would end a working capture.
TEST(CaptureThread, AnEndpointWithoutAReadableIdIsCapturedWithoutChecks) {
    ScriptedAttempt attempt = capturing(idle_waits(5s));
    attempt.endpoint_id = std::nullopt;
    CaptureRun run({attempt});
    run.source.default_ids = {"{endpoint-b}"};
    run.run();
    EXPECT_EQ(run.source.default_id_reads, 0);
    EXPECT_EQ(run.status().error, std::nullopt);
}

// A failure is logged when its text differs from the one before it, not when it is new overall: a,
// a, a gives one warning, but a, b, a gives three.
TEST(CaptureThread, RetriesEverySecondAndLogsEachDistinctFailureOnce) {
    const ScriptedAttempt a{.failing_step = Step::endpoint, .failure = {0x80070490, false}};
    const ScriptedAttempt b{.failing_step = Step::start, .failure = {0x8889000A, false}};
    const std::string a_text = system_text("could not find the default audio output", 0x80070490);
    const std::string b_text = system_text("could not start loopback capture", 0x8889000A);
    struct Case {
        std::vector<ScriptedAttempt> attempts;
        std::string log;
    };
    const Case cases[] = {
        {{a, a, a}, "warning audio capture stopped: " + a_text + "\n"},
        {{a, b, a},
         "warning audio capture stopped: " + a_text + "\nwarning audio capture stopped: " + b_text +
             "\nwarning audio capture stopped: " + a_text + "\n"},
    };
    for (const Case& c : cases) {
        system::testing::LogCapture log("pexlor_desktop::audio::capture");
        CaptureRun run(c.attempts);
        std::vector<Instant> attempts_at;
        run.clock->on_sleep = [&, previous = run.clock->on_sleep] {
            // A new "com" call since the last entry means a new attempt has failed and this is the
            // first sleep of its pause. The 50 ms already added to the clock are taken off again.
            if (std::ranges::count(run.source.calls, "com") > static_cast<long>(attempts_at.size()))
                attempts_at.push_back(run.clock->instant - 50ms);
            previous();
        };
        run.run();
        EXPECT_EQ(log.text(), c.log);
        ASSERT_EQ(attempts_at.size(), 3u);
        EXPECT_EQ(attempts_at[1] - attempts_at[0], 1s);  // twenty 50 ms steps
        EXPECT_EQ(attempts_at[2] - attempts_at[1], 1s);
        // Two full pauses of 20 steps, plus the single step after the third attempt in which the
        // run is stopped.
        EXPECT_EQ(run.clock->sleeps, 41);
        EXPECT_TRUE(run.source.all_released());
    }
}

TEST(CaptureThread, AStopDuringThePauseEndsWithinOneStepAndKeepsTheError) {
    // The second attempt is there to be left unused: if the stop went unnoticed, a second "com"
    // call would show it.
    CaptureRun run({{.failing_step = Step::activate, .failure = {0x88890004, false}}, capturing({})});
    std::optional<Instant> stopped_at;
    int sleeps_when_stopped = 0;
    run.clock->on_sleep = [&] {
        // The seventh step is 350 ms into the one-second pause. The stop flag has to be looked at
        // after each step, so no eighth sleep may follow.
        if (run.clock->sleeps == 7) {
            run.slots.stop->store(true);
            stopped_at = run.clock->instant;
            sleeps_when_stopped = run.clock->sleeps;
        }
    };
    run.run();
    ASSERT_TRUE(stopped_at);
    EXPECT_EQ(run.clock->sleeps, sleeps_when_stopped);
    EXPECT_LE(run.clock->instant - *stopped_at, 50ms);
    EXPECT_EQ(std::ranges::count(run.source.calls, "com"), 1);
    // Stopping ends the run without clearing the error, so the reason for the last failure can
    // still be read.
    EXPECT_EQ(run.status().error, system_text("could not activate loopback on the default audio output", 0x88890004));
    EXPECT_FALSE(run.status().running);
}

// The first wait completes a block and the second fails, so the attempt ends after a real start.
// The error is added while the rate and channel count from that start stay.
TEST(CaptureThread, AFailureAfterAStartKeepsTheFormatAndStopsTheFrame) {
    CaptureRun run({capturing({with_packets({float_packet(2048, 2, [](auto, auto) { return 0.25f; })}),
                               ScriptedWait{.answer = 0xFFFFFFFF}})});
    run.run();
    EXPECT_EQ(audio_status_json(run.status(), {})["error"], "audio capture event wait failed (0xffffffff)");
    EXPECT_EQ(run.status(), (CaptureStatus{"audio capture event wait failed (0xffffffff)", 48000, 2, false}));
    // The last frame must not go on claiming that capture runs; the flag is cleared on failure as
    // on a stop, and seq is kept.
    EXPECT_FALSE(run.latest().running);
    EXPECT_EQ(run.latest().seq, 1u);
}

}  // namespace
}  // namespace capture_thread_test
}  // namespace pexlor::desktop::audio
