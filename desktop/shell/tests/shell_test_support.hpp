/*
 * Builds a Shell whose surroundings are fakes and gathers what it does into one ordered list.
 * ShellFixture makes the command and event channels, gives the sending end of the commands to the
 * shell and the receiving end to a Journal, and hands that same Journal to the tray, sound and app
 * fakes. Each fake writes a short text entry when called, and the Journal first empties the
 * command channel so that earlier commands stand before it. LogCapture and solid_profile are
 * separate helpers for log text and for profiles with valid pixels.
 */
#pragma once
// A Shell over recording fakes: the overlay is a real handle over a channel
// the test reads, and every port writes into one journal, so the order of
// overlay commands, tray calls, sounds and emissions can be checked as one.
#include <atomic>
#include <functional>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/ostream_sink.h>

#include "core/common/base64.hpp"
#include "core/tests/store_test_support.hpp"
#include "desktop/shell/shell.hpp"
#include "desktop/tests/support/fake_pointer.hpp"
#include "system/common/channel.hpp"
#include "system/log/logging.hpp"
#include "overlay/tests/fake_window_facts.hpp"

namespace pexlor::desktop::testing {

// The names must stay in the order of the variant's alternatives, since index() picks from them: 0
// is SetFrames, 9 is SetStatus. An alternative added to the variant needs a name at the same
// place, or later names shift and the last index reads past the array.
inline const char* command_name(const overlay::OverlayCommand& command) {
    static constexpr const char* names[] = {"SetFrames", "SetAppearance", "SetRing",  "SetRingInput",
                                            "SetMagnifier", "SetHotkeys", "SetBinds", "SetBindLayout",
                                            "SetAudio",  "SetStatus",     "TriggerBind", "Quit"};
    return names[command.index()];
}

struct Emission {
    std::string event;
    nlohmann::json payload;
};

// Everything the fakes saw, in order. Overlay commands are read off their
// channel whenever anything else is recorded, so they interleave truly.
class Journal {
public:
    explicit Journal(system::Receiver<overlay::OverlayCommand> commands) : commands_(std::move(commands)) {}

    // Draining before the push is what keeps the order true: a SetRing sent before a sound is
    // listed as "SetRing", "sound on". Pushed first, the sound would come out ahead of it.
    void record(std::string entry) {
        std::lock_guard lock(mutex_);
        drain_locked();
        entries_.push_back(std::move(entry));
    }
    void record_emission(Emission emission) {
        std::lock_guard lock(mutex_);
        drain_locked();
        // Reads the event name before the next line moves the emission away.
        entries_.push_back("emit " + emission.event);
        emissions_.push_back(std::move(emission));
    }
    // Every entry so far, and forgets them.
    std::vector<std::string> take() {
        // Clears the texts only. The commands themselves stay for a later take_commands(), and the
        // emissions stay as well.
        std::lock_guard lock(mutex_);
        drain_locked();
        return std::exchange(entries_, {});
    }
    // Also drops the text entries, including those of the tray and sounds, so a later take()
    // starts from here.
    std::vector<overlay::OverlayCommand> take_commands() {
        std::lock_guard lock(mutex_);
        drain_locked();
        entries_.clear();
        return std::exchange(commands_seen_, {});
    }
    // Returns a copy and forgets nothing, so repeated calls see all emissions since the start.
    std::vector<Emission> emissions() {
        std::lock_guard lock(mutex_);
        return emissions_;
    }

private:
    // The caller must hold mutex_, and this must not lock it again because std::mutex is not
    // recursive. It stops at the first empty receive, so it never waits for a command.
    void drain_locked() {
        while (auto command = commands_.try_recv()) {
            entries_.push_back(command_name(*command));
            commands_seen_.push_back(std::move(*command));
        }
    }

    std::mutex mutex_;
    system::Receiver<overlay::OverlayCommand> commands_;
    std::vector<std::string> entries_;
    std::vector<overlay::OverlayCommand> commands_seen_;
    std::vector<Emission> emissions_;
};

class FakeApp final : public AppHandle {
public:
    explicit FakeApp(std::shared_ptr<Journal> journal, bool listening = true)
        : journal_(std::move(journal)), listening_(listening) {}
    // Only reports the answer chosen at construction. The emit methods below record even when it
    // is false, so an entry shows that the shell did not ask first or went ahead anyway.
    bool has_listeners() const override { return listening_; }
    void emit(std::string_view event, const nlohmann::json& payload) override {
        journal_->record_emission({std::string(event), payload});
    }
    // Parsed so that both ways of emitting can be compared as JSON values. Malformed text throws
    // here.
    void emit_text(std::string_view event, std::string json_text) override {
        journal_->record_emission({std::string(event), nlohmann::json::parse(json_text)});
    }
    void request_exit(int code) override { journal_->record("exit " + std::to_string(code)); }
    // The function is dropped without being run, so a test sees that a task was started but none
    // of its effects.
    void spawn_task(std::function<void()>) override { journal_->record("task"); }
    void open_settings_window() override { journal_->record("open settings"); }

private:
    std::shared_ptr<Journal> journal_;
    bool listening_;
};

class FakeTray final : public TrayPort {
public:
    explicit FakeTray(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
    void set_checks(TrayChecks checks) override {
        last = checks;
        // The digits are crosshair, magnifier and radar in that order, 1 for on: crosshair and
        // radar alone give "tray 101".
        journal_->record("tray " + std::to_string(checks.crosshair) + std::to_string(checks.magnifier) +
                         std::to_string(checks.audioRadar));
    }
    std::optional<TrayAction> try_action() override { return std::nullopt; }
    // Empty until the first set_checks, then the newest checks only.
    std::optional<TrayChecks> last;

private:
    std::shared_ptr<Journal> journal_;
};

class FakeSounds final : public SwitchSoundPort {
public:
    explicit FakeSounds(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
    void spawn_switch_sound(SwitchClip clip) override {
        journal_->record(clip == SwitchClip::on ? "sound on" : "sound off");
    }

private:
    std::shared_ptr<Journal> journal_;
};

// Time stands still until a test moves it: after advance(250ms) the clock reads 1000.25 s, however
// long the test really took.
class FakeClock final : public MonotonicClock {
public:
    Instant now() override { return instant; }
    void advance(std::chrono::milliseconds step) { instant += step; }
    Instant instant{std::chrono::seconds(1000)};
};

struct ShellOptions {
    core::StoreData data;
    bool with_tray = true;
    std::string store_path;  // empty: a file in the fixture's scratch folder
    // These two default to the system's own parts, so a test that needs controlled capture or APO
    // behaviour has to pass its own.
    audio::CaptureParts capture = audio::system_capture_parts();
    audio::ApoPorts apo = audio::system_apo_ports();
    // Called after every overlay send, as the overlay thread's wake-up is.
    overlay::OverlayWaker waker = nullptr;
};

// The Shell under test and its fakes. `app` is not set: tests set it when
// they need emissions.
class ShellFixture {
public:
    explicit ShellFixture(ShellOptions options = {}) {
        auto [commands, commands_rx] = system::make_channel<overlay::OverlayCommand>();
        auto [events_tx, events] = system::make_channel<overlay::OverlayEvent>();
        // Held as long as the fixture lives, so the event channel keeps a sender even though
        // nothing here sends on it.
        events_tx_ = std::move(events_tx);
        journal = std::make_shared<Journal>(std::move(commands_rx));
        // A null pointer stands for a shell without a tray, and tests that use this member need
        // with_tray left on.
        tray = options.with_tray ? std::make_shared<FakeTray>(journal) : nullptr;
        sounds = std::make_shared<FakeSounds>(journal);
        store_path = options.store_path.empty() ? folder.file("pexlor-store.json") : options.store_path;
        // Moves the data, capture and ports out of options, so they must not be read afterwards.
        // Designated initialisers have to follow the order in which ShellParts declares its
        // members.
        shell = std::make_shared<Shell>(ShellParts{
            .overlay = overlay::OverlayHandle(std::move(commands), std::move(events), std::nullopt,
                                              options.waker ? 1 : 0, options.waker),
            .tray = tray,
            .store = core::Store{store_path, std::move(options.data), std::nullopt},
            .apo_status = {},
            .pointer = pointer,
            .sounds = sounds,
            .clock = clock,
            .capture = std::move(options.capture),
            .windows = windows,
            .apo = std::move(options.apo),
        });
    }

    void set_app(bool listening = true) { shell->app.set(std::make_shared<FakeApp>(journal, listening)); }

    // Declared before the shell because members are destroyed in reverse: the fixture lets go of
    // the shell first, while its fakes and the folder with its store file still exist.
    core::testing::ScratchFolder folder;
    std::string store_path;
    std::shared_ptr<Journal> journal;
    std::shared_ptr<FakeTray> tray;
    std::shared_ptr<FakeSounds> sounds;
    std::shared_ptr<FakePointer> pointer = std::make_shared<FakePointer>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<overlay::testing::FakeWindowFacts> windows = std::make_shared<overlay::testing::FakeWindowFacts>();
    std::shared_ptr<Shell> shell;

private:
    system::Sender<overlay::OverlayEvent> events_tx_;
};

// Records what one log target writes while it lives.
class LogCapture {
public:
    explicit LogCapture(std::string_view target) : logger_(log::logger(target)) {
        // The sink keeps a reference to stream_, so it must be off the logger before this object
        // ends.
        sink_ = std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_);
        // One line ending on both builds (spdlog's default on Windows is CR LF).
        sink_->set_formatter(std::make_unique<spdlog::pattern_formatter>("%l %v", spdlog::pattern_time_type::local, "\n"));
        logger_->sinks().push_back(sink_);
        // Has to be read before the level is lowered to trace, or the destructor would restore
        // trace. spdlog does not guard the sink list, so start and end a capture while no other
        // thread logs to this target.
        previous_level_ = logger_->level();
        logger_->set_level(spdlog::level::trace);
    }
    // A copy would remove the sink and restore the level a second time.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    ~LogCapture() {
        auto& sinks = logger_->sinks();
        // Erases by pointer, so the logger's other sinks stay in place.
        std::erase(sinks, std::shared_ptr<spdlog::sinks::sink>(sink_));
        logger_->set_level(previous_level_);
    }
    std::string text() const { return stream_.str(); }

private:
    std::shared_ptr<spdlog::logger> logger_;
    std::ostringstream stream_;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
    spdlog::level::level_enum previous_level_ = spdlog::level::info;
};

// A profile whose pixels decode: width x height of one colour.
inline core::Profile solid_profile(std::string id, std::string name, std::uint32_t width = 2,
                                   std::uint32_t height = 2, std::uint8_t shade = 0x80) {
    core::Profile profile;
    profile.id = std::move(id);
    profile.name = std::move(name);
    profile.width = width;
    profile.height = height;
    // Four bytes per pixel, all of the same shade, alpha included: the default 2 x 2 gives 16
    // bytes of 0x80. Widening the width to size_t first keeps the product from wrapping at 32
    // bits.
    profile.pixels = core::base64_encode(std::vector<std::uint8_t>(std::size_t{width} * height * 4, shade));
    profile.createdAt = 1;
    profile.updatedAt = 1;
    return profile;
}

}  // namespace pexlor::desktop::testing
