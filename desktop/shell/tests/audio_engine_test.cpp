/*
 * Checks when sync_audio_capture starts, keeps, replaces or joins the capture thread, and what the
 * frame sink sends for a frame. The threads are real but read a scripted source, and
 * CaptureCounters tallies their starts, ends and opens. A test sets the radar setting or the view
 * flag, calls the sync, and reads the counters and the fixture's journal of overlay commands and
 * page events. What a thread does in its own time is polled with eventually; after a stop, which
 * joins, the counters can be read directly.
 */
#include "desktop/shell/audio_engine.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <limits>
#include <mutex>
#include <thread>

#include "desktop/audio/audio_frame_text.hpp"
#include "desktop/shell/audio_frame_sink.hpp"
#include "desktop/shell/publication.hpp"
#include "desktop/shell/switches.hpp"
#include "core/store/settings_value.hpp"
#include "desktop/tests/support/shell_fixture.hpp"
#include "system/tests/log_capture.hpp"
#include "desktop/tests/support/break_lock.hpp"
#include "desktop/tests/support/scripted_loopback.hpp"

namespace pexlor::desktop {
namespace audio_engine_test {
namespace {

using namespace std::chrono_literals;
using audio::testing::float_packet;
using audio::testing::ScriptedAttempt;
using audio::testing::ScriptedLoopback;
using audio::testing::ScriptedWait;
using audio::testing::VirtualClock;
using testing::ShellFixture;

// Polls until `probe` holds; capture threads run beside the test.
template <typename Probe>
bool eventually(Probe probe, std::chrono::milliseconds limit = 5s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // The probe runs before the clock is looked at, so a condition that already holds passes even
    // with a limit of zero.
    while (!probe()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Capture threads over endless scripted sources, counted as they come and go.
struct CaptureCounters {
    // Raised only for a start that is let through; a refused one counts down spawn_failures_left
    // instead.
    std::atomic<int> spawns{0};
    std::atomic<int> alive{0};
    std::atomic<int> opens{0};
    std::atomic<int> spawn_failures_left{0};
    std::atomic<bool> throw_on_open{false};
};

audio::CaptureParts counted_capture(std::shared_ptr<CaptureCounters> counters, bool with_sound = true) {
    auto clock = std::make_shared<VirtualClock>();
    clock->real_sleeps = true;
    ScriptedAttempt attempt;
    if (with_sound) {
        // A sine of amplitude 0.5; c moves the phase by one radian, so c = 0 and c = 1 give
        // different samples at the same f.
        attempt.waits = {ScriptedWait{.takes = 40ms, .packets = {float_packet(2048, 2, [](std::uint32_t f, std::uint16_t c) {
                                           return 0.5f * static_cast<float>(std::sin(0.26 * f + c));
                                       })}}};
    }
    return {
        .open_source =
            [counters, clock, attempt]() -> std::unique_ptr<audio::LoopbackSource> {
                ++counters->opens;
                // Used up by one open: the exchange clears the flag, so the first thread fails and
                // its replacement gets a source.
                if (counters->throw_on_open.exchange(false)) throw std::runtime_error("no device");
                return ScriptedLoopback::endless_source(attempt, clock, 5ms);
            },
        .clock = clock,
        .spawn = [counters](std::string name, std::size_t stack, std::function<void()> body)
            -> std::expected<system::NamedThread, std::string> {
            if (counters->spawn_failures_left.load() > 0) {
                --counters->spawn_failures_left;
                return std::unexpected("Resource temporarily unavailable (os error 11)");
            }
            ++counters->spawns;
            return system::NamedThread::spawn(std::move(name), stack, [counters, body = std::move(body)] {
                ++counters->alive;
                body();
                // Falls only once the body has returned, so zero right after a stop shows that the
                // stop waited for the thread.
                --counters->alive;
            });
        },
    };
}

struct EngineFixture {
    explicit EngineFixture(bool with_sound = true)
        : counters(std::make_shared<CaptureCounters>()),
          fixture(testing::ShellOptions{.capture = counted_capture(counters, with_sound)}) {}

    Shell& shell() { return *fixture.shell; }
    // As the commands change it: the radar's look is remade under the store lock.
    void set_radar(bool on) {
        auto store = fixture.shell->store.lock();
        store->data.settings.audio.overlayEnabled = on;
        fixture.shell->radar_look.remake(store->data.settings.audio);
    }
    void set_view(bool open) { fixture.shell->audio_view_active.store(open); }
    // Empties the journal's commands and keeps the last SetAudio. With none sent since the
    // previous read, value() throws and the test fails, so each read needs a push before it.
    overlay::AudioOverlay last_radar() {
        std::optional<overlay::AudioOverlay> radar;
        for (auto& command : fixture.journal->take_commands())
            if (auto* set = std::get_if<overlay::command::SetAudio>(&command)) radar = set->audio;
        return radar.value();
    }

    // Has to stand before fixture: members are built in the order declared, and the fixture's
    // capture parts are made from it.
    std::shared_ptr<CaptureCounters> counters;
    ShellFixture fixture;
};

TEST(AudioEngine, NoCaptureWhileTheRadarIsOffAndTheViewHidden) {
    EngineFixture engine;
    sync_audio_capture(engine.shell());
    EXPECT_EQ(engine.fixture.journal->take(), (std::vector<std::string>{"SetHotkeys", "tray 000", "SetAudio"}));
    // A repeat with nothing wanting sound must start nothing either, and it gives last_radar a
    // fresh SetAudio to read.
    sync_audio_capture(engine.shell());
    EXPECT_EQ(engine.counters->spawns, 0);
    EXPECT_EQ(engine.last_radar(), overlay::default_audio_overlay());
    EXPECT_FALSE(audio_engine_is_running(engine.shell().audio));
}

TEST(AudioEngine, TheAudioViewStartsCaptureAndHidingItStopsAndJoins) {
    EngineFixture engine;
    engine.set_view(true);
    sync_audio_capture(engine.shell());
    EXPECT_TRUE(audio_engine_is_running(engine.shell().audio));
    // The engine counts as running once the thread exists, but the frame slot says so only after
    // the thread has filled it, hence the poll.
    ASSERT_TRUE(eventually([&] { return audio_engine_latest_frame(engine.shell().audio).running; }));
    EXPECT_TRUE(audio_engine_capture_status(engine.shell().audio).running);
    // The radar is off: the overlay is told to hide it.
    EXPECT_FALSE(engine.last_radar().visible);

    engine.set_view(false);
    sync_audio_capture(engine.shell());
    EXPECT_FALSE(audio_engine_is_running(engine.shell().audio));
    EXPECT_EQ(engine.counters->alive, 0);  // joined, not left running
    EXPECT_FALSE(audio_engine_latest_frame(engine.shell().audio).running);
    EXPECT_EQ(audio_engine_capture_status(engine.shell().audio), (CaptureStatus{std::nullopt, 48000, 2, false}));
    EXPECT_EQ(engine.counters->spawns, 1);
}

TEST(AudioEngine, TheRadarOnWhileTheViewIsOpenKeepsTheSameThread) {
    EngineFixture engine;
    engine.set_view(true);
    sync_audio_capture(engine.shell());
    // Waits for a second frame, so a number of 2 or more seen after the switch shows that the
    // frames carried on.
    ASSERT_TRUE(eventually([&] { return audio_engine_latest_frame(engine.shell().audio).seq >= 2; }));
    engine.fixture.journal->take();
    engine.set_radar(true);
    sync_audio_capture(engine.shell());
    // The second call finds the thread already there; spawns and opens both stay at 1.
    sync_audio_capture(engine.shell());
    EXPECT_EQ(engine.counters->spawns, 1);
    EXPECT_EQ(engine.counters->opens, 1);
    const auto radar = engine.last_radar();
    EXPECT_TRUE(radar.visible);
    EXPECT_TRUE(radar.frame.running);
    EXPECT_GE(radar.frame.seq, 2u);
    audio_engine_stop(engine.shell().audio);
    EXPECT_EQ(engine.counters->alive, 0);
}

TEST(AudioEngine, TwoCallersAtOnceStartOneThread) {
    EngineFixture engine(false);
    engine.set_radar(true);
    // Each round begins with no thread, because the one before ended in a stop, and adds exactly
    // one start however the two calls overlap: 1 after round 0, 20 after round 19.
    for (int round = 0; round < 20; ++round) {
        // A start gate of a mutex and a condition variable: the cross-built
        // std::latch (libstdc++ 12's atomic wait without futexes) now and
        // then never woke a waiter under Wine.
        std::mutex gate;
        std::condition_variable opened;
        int arrived = 0;
        const auto call = [&] {
            {
                std::unique_lock lock(gate);
                if (++arrived == 2) opened.notify_all();
                opened.wait(lock, [&] { return arrived == 2; });
            }
            sync_audio_capture(engine.shell());
        };
        std::thread a(call), b(call);
        a.join();
        b.join();
        EXPECT_EQ(engine.counters->spawns, round + 1);
        audio_engine_stop(engine.shell().audio);
        EXPECT_EQ(engine.counters->alive, 0);
    }
}

TEST(AudioEngine, AThreadThatCannotStartResetsTheStatusAndTheNextCallRetries) {
    EngineFixture engine;
    system::testing::LogCapture log("pexlor_desktop::shell");
    // The next spawn is refused. The status is also filled with an old error and running set, so
    // the reset seen below must be the sync's own work.
    engine.counters->spawn_failures_left = 1;
    *engine.shell().audio.status->lock() = {"an old failure", 44100, 1, true};
    engine.set_radar(true);
    sync_audio_capture(engine.shell());
    EXPECT_EQ(log.text(),
              "warning could not start audio capture: could not spawn the audio capture thread: Resource temporarily "
              "unavailable (os error 11)\n");
    EXPECT_FALSE(audio_engine_is_running(engine.shell().audio));
    EXPECT_EQ(collect_audio_status(engine.shell())["running"], false);
    EXPECT_EQ(collect_audio_status(engine.shell())["error"], nullptr);
    // The last tray digit follows the radar setting and not the thread: it is 1 although no
    // capture runs.
    EXPECT_EQ(engine.fixture.journal->take(), (std::vector<std::string>{"SetHotkeys", "tray 001", "SetAudio"}));

    sync_audio_capture(engine.shell());
    EXPECT_TRUE(audio_engine_is_running(engine.shell().audio));
    EXPECT_EQ(engine.counters->spawns, 1);
}

TEST(AudioEngine, ABrokenWorkerLockStartsNothingButThePushesRun) {
    EngineFixture engine;
    system::testing::LogCapture log("pexlor_desktop::shell");
    engine.set_view(true);
    // With the worker lock broken the start is given up with a warning, yet the hotkeys, tray and
    // radar are still pushed. The stop below must also return without throwing.
    desktop::testing::break_lock(engine.shell().audio.worker);
    sync_audio_capture(engine.shell());
    EXPECT_EQ(log.text(), "warning could not start audio capture: audio engine lock poisoned\n");
    EXPECT_EQ(engine.fixture.journal->take(), (std::vector<std::string>{"SetHotkeys", "tray 000", "SetAudio"}));
    EXPECT_FALSE(audio_engine_is_running(engine.shell().audio));
    audio_engine_stop(engine.shell().audio);
    EXPECT_EQ(engine.counters->spawns, 0);
}

TEST(AudioEngine, AThreadEndedByAnExceptionIsReplacedOnTheNextCall) {
    EngineFixture engine;
    engine.counters->throw_on_open = true;
    engine.set_view(true);
    sync_audio_capture(engine.shell());
    // The sync keeps a thread that still runs, so the test has to see the first one end before it
    // calls again.
    ASSERT_TRUE(eventually([&] { return !audio_engine_is_running(engine.shell().audio); }));
    sync_audio_capture(engine.shell());
    EXPECT_TRUE(audio_engine_is_running(engine.shell().audio));
    EXPECT_EQ(engine.counters->spawns, 2);
    ASSERT_TRUE(eventually([&] { return audio_engine_latest_frame(engine.shell().audio).running; }));
}

TEST(AudioEngine, DestroyingTheShellStopsItsThread) {
    // Kept outside the Shell's scope so that alive can be read after the Shell is gone.
    auto counters = std::make_shared<CaptureCounters>();
    {
        ShellFixture fixture(testing::ShellOptions{.capture = counted_capture(counters)});
        fixture.shell->audio_view_active.store(true);
        sync_audio_capture(*fixture.shell);
        // Without this wait the Shell could go before the body has begun, and alive would be 0
        // with nothing stopped.
        ASSERT_TRUE(eventually([&] { return counters->alive == 1; }));
    }
    EXPECT_EQ(counters->alive, 0);
}

TEST(AudioEngine, BrokenSlotsReadAsDefaults) {
    EngineFixture engine;
    // The slots are written and read back first, so the defaults seen after the break cannot come
    // from reads that never worked.
    engine.shell().apo_status.lock()->installed = true;
    engine.shell().audio.status->lock()->sampleRate = 48000;
    EXPECT_EQ(collect_audio_status(engine.shell())["apo"]["installed"], true);
    EXPECT_EQ(collect_audio_status(engine.shell())["sampleRate"], 48000);
    desktop::testing::break_lock(engine.shell().apo_status);
    desktop::testing::break_lock(*engine.shell().audio.status);
    desktop::testing::break_lock(*engine.shell().audio.frame);
    EXPECT_EQ(collect_audio_status(engine.shell()), audio_status_json({}, {}));
    EXPECT_EQ(audio_engine_latest_frame(engine.shell().audio), overlay::AudioFrame::default_frame());
    EXPECT_EQ(audio_engine_capture_status(engine.shell().audio), CaptureStatus{});
}

// Decodes the settings from the file itself, so a test sees what was saved and not what the Shell
// holds in memory.
core::Settings stored_settings(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const auto json = nlohmann::json::parse(file);
    return core::deserialize_settings(json["settings"]).value();
}

TEST(AudioEngine, TheRadarSwitchSavesSyncsAndPublishes) {
    EngineFixture engine(false);
    engine.fixture.set_app();
    // Taken while the radar is off, so the switch to on is the one change that makes a sound.
    record_switch_baseline(engine.shell());
    set_switch(engine.shell(), Switch::radar, true);
    EXPECT_TRUE(stored_settings(engine.fixture.store_path).audio.overlayEnabled);
    EXPECT_TRUE(audio_engine_is_running(engine.shell().audio));
    // sync_audio_capture gives the first three entries; the other three come from
    // notify_state_changed, which set_switch calls after it.
    EXPECT_EQ(engine.fixture.journal->take(), (std::vector<std::string>{"SetHotkeys", "tray 001", "SetAudio",
                                                                        "sound on", "SetStatus", "emit state:changed"}));

    // Already on: saved again and published, but no switch sound.
    std::remove(engine.fixture.store_path.c_str());
    set_switch(engine.shell(), Switch::radar, true);
    EXPECT_TRUE(stored_settings(engine.fixture.store_path).audio.overlayEnabled);
    EXPECT_EQ(engine.fixture.journal->take(),
              (std::vector<std::string>{"SetHotkeys", "tray 001", "SetAudio", "SetStatus", "emit state:changed"}));
    EXPECT_EQ(engine.counters->spawns, 1);

    // Off takes effect before the call returns: the thread is already joined when alive is read.
    set_switch(engine.shell(), Switch::radar, false);
    EXPECT_FALSE(audio_engine_is_running(engine.shell().audio));
    EXPECT_EQ(engine.counters->alive, 0);
}

// -12.5 and 0.25 are exact in both float and double, so the numbers can be compared for equality
// after the trip through JSON.
overlay::AudioFrame sample_frame() {
    overlay::AudioFrame frame;
    frame.running = true;
    frame.seq = 7;
    frame.left[3] = -12.5f;
    frame.direction = 0.25f;
    return frame;
}

TEST(AudioFrameSink, SendsTheEventAlwaysAndTheRadarWhileItIsOn) {
    struct Case {
        const char* name;
        bool radar;
        bool drop_shell;
        std::vector<std::string> journal;
    };
    const Case cases[] = {
        {"radar off", false, false, {"emit audio:frame"}},
        {"radar on", true, false, {"emit audio:frame", "SetAudio"}},
        {"the Shell is gone", true, true, {"emit audio:frame"}},
    };
    for (const Case& c : cases) {
        EngineFixture engine(false);
        engine.set_radar(c.radar);
        const auto journal = engine.fixture.journal;
        const auto sink = audio_frame_sink(std::make_shared<testing::FakeApp>(journal), engine.fixture.shell);
        // The sink must not keep the Shell alive: after this reset the page still gets its event,
        // but there is no radar to send.
        if (c.drop_shell) engine.fixture.shell.reset();
        (*sink)(sample_frame());
        const auto emissions = journal->emissions();
        ASSERT_EQ(emissions.size(), 1u) << c.name;
        EXPECT_EQ(emissions[0].payload, nlohmann::json::parse(audio::audio_frame_text(sample_frame()))) << c.name;
        EXPECT_EQ(emissions[0].payload["left"][3], -12.5) << c.name;
        // A dropped Shell's handle sends Quit as it goes; only SetAudio counts here.
        std::vector<overlay::AudioOverlay> radars;
        for (auto& command : journal->take_commands())
            if (auto* set = std::get_if<overlay::command::SetAudio>(&command)) radars.push_back(set->audio);
        EXPECT_EQ(radars.size(), c.radar && !c.drop_shell ? 1u : 0u) << c.name;
        if (!radars.empty()) {
            EXPECT_TRUE(radars[0].visible);
            EXPECT_EQ(radars[0].frame, sample_frame());
        }
    }
}

// A save holds the store lock while it encodes the library; the capture
// thread's frames reach the radar all the same, in the look last made.
TEST(AudioFrameSink, FramesFlowWhileASaveHoldsTheStoreLock) {
    testing::ShellOptions options;
    // 200 images of 64 by 64 pixels, 819,200 pixels in all, give the save real encoding work while
    // the lock is held.
    for (int i = 0; i < 200; ++i)
        options.data.profiles.push_back(testing::solid_profile("c" + std::to_string(i), "Crosshair", 64, 64));
    options.data.settings.audio.overlayEnabled = true;
    options.data.settings.audio.overlayColor = "#102030";
    ShellFixture fixture(std::move(options));
    const auto sink = audio_frame_sink(std::make_shared<testing::FakeApp>(fixture.journal), fixture.shell);
    std::atomic<int> delivered{0};
    std::atomic<bool> done{false};
    std::thread capture([&] {
        while (!done) {
            (*sink)(sample_frame());
            ++delivered;
            std::this_thread::sleep_for(1ms);
        }
    });
    bool saved = false;
    bool flowed = false;
    {
        // Held for the save and for the poll after it. before is read under the lock, so if it is
        // 10, the count must reach 13 with the lock still taken.
        auto store = fixture.shell->store.lock();
        saved = core::prepare_store_save(*store).has_value();
        const int before = delivered.load();
        flowed = eventually([&] { return delivered.load() >= before + 3; });
    }
    // The thread is stopped before anything is counted, so delivered and the journal no longer
    // move and must agree frame for frame.
    done = true;
    capture.join();
    EXPECT_TRUE(saved);
    EXPECT_TRUE(flowed) << "a frame waited for the store lock";
    std::size_t radars = 0;
    for (auto& command : fixture.journal->take_commands())
        if (auto* set = std::get_if<overlay::command::SetAudio>(&command)) {
            ++radars;
            // #102030 with its bytes turned round: red 10 is lowest, then green 20, blue 30, and
            // FF for full opacity on top.
            EXPECT_EQ(set->audio.colour, 0xFF302010u);
        }
    EXPECT_EQ(radars, static_cast<std::size_t>(delivered.load()));
}

TEST(AudioFrameSink, NonFiniteNumbersAreEmittedAsNull) {
    EngineFixture engine(false);
    const auto sink = audio_frame_sink(std::make_shared<testing::FakeApp>(engine.fixture.journal), engine.fixture.shell);
    auto frame = sample_frame();
    // One single field and one array element, to cover both places a number can stand; direction
    // stays finite and must come through as 0.25.
    frame.energy = std::numeric_limits<float>::quiet_NaN();
    frame.right[0] = -std::numeric_limits<float>::infinity();
    (*sink)(frame);
    const auto payload = engine.fixture.journal->emissions().at(0).payload;
    EXPECT_TRUE(payload["energy"].is_null());
    EXPECT_TRUE(payload["right"][0].is_null());
    EXPECT_EQ(payload["direction"], 0.25);
}

TEST(AudioFrameSink, InstalledFramesReachThePageAndTheRadar) {
    EngineFixture engine;
    engine.fixture.set_app();
    // Installed before the sync starts the thread, so the first frame already goes through it.
    install_audio_frame_sink(engine.shell(), *engine.fixture.shell->app.get());
    engine.set_radar(true);
    sync_audio_capture(engine.shell());
    std::vector<std::string> seen;
    ASSERT_TRUE(eventually([&] {
        for (auto& entry : engine.fixture.journal->take()) seen.push_back(entry);
        // The sync sends one SetAudio itself, so four mean at least three frames, enough for the
        // two whole event and radar pairs read below.
        return std::ranges::count(seen, "SetAudio") >= 4;
    }));
    audio_engine_stop(engine.shell().audio);
    // After the sync's own pushes, each frame is an event followed by its radar.
    const auto first = std::ranges::find(seen, "emit audio:frame");
    ASSERT_NE(first, seen.end());
    EXPECT_EQ(*(first + 1), "SetAudio");
    EXPECT_EQ(*(first + 2), "emit audio:frame");
    EXPECT_EQ(*(first + 3), "SetAudio");
}

}  // namespace
}  // namespace audio_engine_test
}  // namespace pexlor::desktop
