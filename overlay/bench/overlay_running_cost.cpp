// What the whole overlay costs while it runs: the real loop, on a simulated
// clock, fed the commands the desktop side sends (radar frames, bind
// triggers), the held movement keys and a game's presents, one scenario at
// a time, each run five times. Each line gives the median of the loop
// thread's CPU time per simulated second (and the runs' spread), the
// presents of each window a second and the passes that found the layers
// dirty a second:
//
//   NAME: cpu X ms/s (median of 5, LO-HI), presents crosshair A, radar B, popup C, status D a second, changes E a second
//
// and, with a crosshair, the budget of its kept pictures, how many frames it
// keeps and the compositions a second. Then how "everything on" compares
// with the sum of its parts alone, each part set up as it is in "everything
// on", what the crosshair's 16 MB budget costs against keeping every
// picture, and what a radar frame costs against one memcpy of its window,
// at the store's default and largest size.
#include <algorithm>
#include <array>
#include <cmath>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <unistd.h>

#include "changing_frames.hpp"
#include "fake_present_monitor.hpp"
#include "fake_window_facts.hpp"

#include "core/raster/raster.hpp"
#include "overlay/crosshair/composed_crosshairs.hpp"
#include "core/raster/shapes.hpp"
#include "overlay/loop/overlay_loop.hpp"
#include "overlay/radar/audio_radar.hpp"
#include "overlay/tests/shown_radar.hpp"

namespace pexlor::overlay {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Keeps its pixel memory from present to present, as a DIB section does,
// and counts what it is asked.
class CountingWindow final : public LayeredWindowPort {
public:
    explicit CountingWindow(WindowHandle handle) : handle_(handle) {}
    std::expected<void, std::string> present(std::int32_t, std::int32_t, std::uint32_t, std::uint32_t,
                                             std::span<const std::uint8_t> bgra) override {
        ++presents;
        sink_ = bgra.empty() ? 0 : bgra[bgra.size() / 2];
        return {};
    }
    std::expected<void, std::string> present_drawn(std::int32_t x, std::int32_t y, std::uint32_t width,
                                                   std::uint32_t height, const DrawPixels& draw) override {
        return present_redrawn(x, y, width, height, [&](std::span<std::uint8_t> bgra, bool) { draw(bgra); });
    }
    std::expected<void, std::string> present_redrawn(std::int32_t x, std::int32_t y, std::uint32_t width,
                                                     std::uint32_t height, const RedrawPixels& draw) override {
        const bool held = memory_.size() == std::size_t{width} * height * 4;
        memory_.resize(std::size_t{width} * height * 4);
        draw(memory_, held);
        return present(x, y, width, height, memory_);
    }
    void hide() override {}
    WindowHandle handle() const override { return handle_; }

    std::size_t presents = 0;

private:
    WindowHandle handle_;
    std::vector<std::uint8_t> memory_;
    volatile std::uint8_t sink_ = 0;
};

class HeldKeys final : public RingKeyWatch {
public:
    bool install() override { return true; }
    void remove() override { held = 0; }
    std::uint32_t held_keys() override { return held; }
    std::uint32_t held = 0;
};

struct Scenario {
    std::string name;
    bool crosshair = false;
    bool animated = false;
    bool ring = false;
    bool status = false;  // with its text drawn and a game's frame rate shown
    bool radar = false;
    double radar_size = 220.0;
    bool binds = false;
    std::size_t budget = ComposedCrosshairs::kKeptBytes;  // the crosshair's kept pictures
    std::uint32_t frame_side = 512;
    double scale = 1.0;
};

constexpr std::size_t kEveryPicture = std::numeric_limits<std::size_t>::max();

// The scenario with every composed picture kept, named so.
Scenario every_picture_kept(Scenario scenario) {
    scenario.name += ", every picture kept";
    scenario.budget = kEveryPicture;
    return scenario;
}

// Waits end at the earlier of their timeout and the next thing the
// desktop side (or the keyboard) does; that thing is then delivered.
class SimulatedPlatform final : public OverlayPlatform {
public:
    SimulatedPlatform(const Scenario& scenario, system::Sender<OverlayCommand> commands, std::string fonts)
        : scenario_(scenario), commands_(std::move(commands)), fonts_(std::move(fonts)) {
        frames_ = changing_frames();
        testing::FakeWindowInfo game;
        game.handle = 77;
        game.title = u"Game";
        facts_.add(game);
        facts_.foreground = game.handle;
    }
    void set_dpi_awareness() override {}
    std::expected<std::unique_ptr<LayeredWindowPort>, std::string> create_window(OverlayWindowKind kind) override {
        auto window = std::make_unique<CountingWindow>(static_cast<WindowHandle>(static_cast<int>(kind) + 1));
        windows[static_cast<std::size_t>(kind)] = window.get();
        return std::unique_ptr<LayeredWindowPort>(std::move(window));
    }
    std::uint32_t current_thread_id() override { return 1; }
    void wait_for_messages(std::optional<std::chrono::milliseconds> timeout) override {
        const double started = thread_cpu_ms();
        const Clock::time_point next = next_event();
        Clock::time_point until = timeout ? clock_ + *timeout : next;
        if (next < until) until = next;
        clock_ = until;
        deliver_due();
        bench_ms += thread_cpu_ms() - started;  // the desktop side's work, not the overlay's
    }
    PumpedMessages pump_messages() override { return {}; }
    ScreenSize screen_size() override { return {2560, 1440}; }
    WorkArea work_area() override { return {0, 0, 2560, 1400}; }
    std::uint32_t system_dpi() override { return 96; }
    std::string fonts_folder() override { return fonts_; }
    Clock::time_point now() override { return clock_; }
    RingKeyWatch* key_watch() override { return &keys_; }
    WindowFacts* window_facts() override { return scenario_.status ? &facts_ : nullptr; }
    PresentMonitorService* present_monitor() override { return scenario_.status ? &presents_ : nullptr; }

    Clock::time_point clock() const { return clock_; }
    std::array<CountingWindow*, 4> windows{};
    double bench_ms = 0.0;

private:
    static constexpr auto kRadarPeriod = std::chrono::microseconds(33333);
    static constexpr auto kBindPeriod = 2s;
    static constexpr auto kKeysPeriod = 1s;  // held for a second, released for a second
    static constexpr auto kGamePeriod = 1s;  // the game's presents, counted by the second

    Clock::time_point next_event() const {
        Clock::time_point next = Clock::time_point::max();
        if (scenario_.radar) next = std::min(next, next_radar_);
        if (scenario_.binds) next = std::min(next, next_bind_);
        if (scenario_.ring) next = std::min(next, next_keys_);
        if (scenario_.status) next = std::min(next, next_game_);
        return next;
    }
    // Not inlined: overlay/bench/running_cost_instructions.sh leaves it out of the count.
    [[gnu::noinline]] void deliver_due() {
        if (scenario_.radar && clock_ >= next_radar_) {
            AudioOverlay audio = radar_payload(scenario_.radar_size);
            audio.frame = frames_[next_frame_++ % frames_.size()];
            commands_.send(command::SetAudio{std::move(audio)});
            next_radar_ += kRadarPeriod;
        }
        if (scenario_.binds && clock_ >= next_bind_) {
            commands_.send(command::TriggerBind{"shot"});
            next_bind_ += kBindPeriod;
        }
        if (scenario_.ring && clock_ >= next_keys_) {
            keys_.held = keys_.held ? 0 : 1;
            next_keys_ += kKeysPeriod;
        }
        if (scenario_.status && clock_ >= next_game_) {
            // 141 to 147 frames a second: the panel's figure changes every second.
            if (presents_.latest != nullptr) presents_.latest->counters().presents += 141 + game_seconds_++ % 7;
            next_game_ += kGamePeriod;
        }
    }

public:
    static AudioOverlay radar_payload(double size) {
        AudioOverlay audio = shown_radar();
        audio.size = size;
        return audio;
    }

private:
    const Scenario& scenario_;
    system::Sender<OverlayCommand> commands_;
    std::string fonts_;
    Clock::time_point clock_{std::chrono::seconds(1000)};
    Clock::time_point next_radar_ = clock_, next_bind_ = clock_, next_keys_ = clock_, next_game_ = clock_;
    testing::FakeWindowFacts facts_;
    testing::FakePresentService presents_;
    std::uint64_t game_seconds_ = 0;
    std::vector<AudioFrame> frames_;
    std::size_t next_frame_ = 0;
    HeldKeys keys_;
};

// side x side, a cross turning through `count` frames of 40 ms.
CrosshairFrames gif_frames(std::size_t count, std::uint32_t side) {
    CrosshairFrames frames{{}, side, side};
    for (std::size_t f = 0; f < count; ++f) {
        auto raster = core::create_raster(side, side);
        const double s = side;
        core::draw_shape(*raster, "cross", 0xFF00FF00u, {s * (0.2 + 0.2 * static_cast<double>(f) / count), 8.0, 24.0});
        core::draw_shape(*raster, "circle", 0xC00000FFu, {s * 0.45, 4.0, 0});
        frames.frames.push_back({std::move(raster->pixels), 40});
    }
    return frames;
}

OverlayBind image_bind() {
    OverlayBind bind{"shot", "", BindKind::image};
    bind.width = bind.height = 128;
    auto raster = core::create_raster(128, 128);
    core::draw_shape(*raster, "circle", 0xFFFF8000u, {50.0, 6.0, 0});
    bind.frames.push_back({std::move(raster->pixels), 0});
    return bind;
}

struct Figures {
    double cpu_ms_per_s = 0.0;
    double crosshair = 0.0, radar = 0.0, popup = 0.0, status = 0.0, changes = 0.0;
    double compositions = 0.0, frame_changes = 0.0;  // of the crosshair, a second
    std::size_t kept_frames = 0, frames = 0;
};

struct Changes {
    std::size_t layers = 0, frames = 0;  // passes that found the layers dirty, steps of the crosshair's frame
};

template <typename Events>
void pass_until(OverlayLoop& loop, const SimulatedPlatform& platform, Events& events, Clock::time_point end,
                Changes* changes) {
    while (platform.clock() < end) {
        if (changes && loop.state().layers_dirty) ++changes->layers;
        const std::size_t frame = loop.state().frame_index;
        loop.run_pass();
        if (changes && loop.state().frame_index != frame) ++changes->frames;
        while (events.try_recv()) {
        }
    }
}

// Not inlined: overlay/bench/running_cost_instructions.sh counts what runs in it.
template <typename Events>
[[gnu::noinline]] void measured_passes(OverlayLoop& loop, const SimulatedPlatform& platform, Events& events,
                                       Clock::time_point end, Changes& changes) {
    pass_until(loop, platform, events, end, &changes);
}

Figures run(const Scenario& scenario, const std::string& fonts) {
    constexpr auto kWarmUp = 5s;    // every GIF frame composed once, every buffer touched
    constexpr auto kMeasured = 20s;
    auto [command_sender, command_receiver] = system::make_channel<OverlayCommand>();
    auto [event_sender, event_receiver] = system::make_channel<OverlayEvent>();
    SimulatedPlatform platform(scenario, command_sender, fonts);
    auto loop = OverlayLoop::start(platform, {std::move(command_receiver), std::move(event_sender), nullptr},
                                   scenario.budget);
    if (scenario.crosshair) {
        CrosshairAppearance look;
        look.visible = true;
        look.scale = scenario.scale;
        command_sender.send(
            command::SetFrames{gif_frames(scenario.animated ? 100 : 1, scenario.frame_side)});
        command_sender.send(command::SetAppearance{look});
    }
    if (scenario.ring) {
        RingSettings ring;
        ring.enabled = true;
        command_sender.send(command::SetRing{ring});
    }
    if (scenario.status) {
        StatusPanelSettings status;
        status.enabled = true;
        status.showFps = true;
        command_sender.send(command::SetStatus{status});
    }
    if (scenario.radar) command_sender.send(command::SetAudio{SimulatedPlatform::radar_payload(scenario.radar_size)});
    if (scenario.binds) command_sender.send(command::SetBinds{{image_bind()}});
    loop->drain_initial_commands();
    pass_until(*loop, platform, event_receiver, platform.clock() + kWarmUp, nullptr);
    std::array<std::size_t, 4> before{};
    for (std::size_t w = 0; w < 4; ++w) before[w] = platform.windows[w]->presents;
    Changes changes;
    const auto& crosshairs = loop->renderer().crosshairs();
    const std::size_t compositions_before = crosshairs.compositions();
    const double bench_before = platform.bench_ms;
    const double cpu_before = thread_cpu_ms();
    measured_passes(*loop, platform, event_receiver, platform.clock() + kMeasured, changes);
    const double cpu = thread_cpu_ms() - cpu_before - (platform.bench_ms - bench_before);
    const double seconds = std::chrono::duration<double>(kMeasured).count();
    const auto rate = [&](OverlayWindowKind kind) {
        const auto w = static_cast<std::size_t>(kind);
        return static_cast<double>(platform.windows[w]->presents - before[w]) / seconds;
    };
    return {cpu / seconds,
            rate(OverlayWindowKind::crosshair),
            rate(OverlayWindowKind::audio),
            rate(OverlayWindowKind::alert),
            rate(OverlayWindowKind::status),
            static_cast<double>(changes.layers) / seconds,
            static_cast<double>(crosshairs.compositions() - compositions_before) / seconds,
            static_cast<double>(changes.frames) / seconds,
            crosshairs.kept_frames(),
            scenario.crosshair ? loop->state().frames->frames.size() : 0};
}

constexpr int kRuns = 5;

// The runs differ only in their CPU time: the clock is simulated.
Figures report(const Scenario& scenario, const std::string& fonts, int count = kRuns) {
    std::vector<Figures> runs;
    for (int r = 0; r < count; ++r) runs.push_back(run(scenario, fonts));
    std::ranges::sort(runs, {}, &Figures::cpu_ms_per_s);
    const Figures f = runs[runs.size() / 2];
    fmt::print("{}: cpu {:.2f} ms/s (median of {}, {:.2f}-{:.2f}), presents crosshair {:.1f}, radar {:.1f}, popup {:.1f}, "
               "status {:.1f} a second, changes {:.1f} a second",
               scenario.name, f.cpu_ms_per_s, count, runs.front().cpu_ms_per_s, runs.back().cpu_ms_per_s, f.crosshair,
               f.radar, f.popup, f.status, f.changes);
    if (scenario.crosshair) {
        const std::string budget =
            scenario.budget == kEveryPicture ? std::string("an unlimited") : fmt::format("a {} MiB", scenario.budget >> 20);
        fmt::print("; {} budget keeps {} of {} frames, compositions {:.1f} a second for {:.1f} frame changes", budget,
                   f.kept_frames, f.frames, f.compositions, f.frame_changes);
    }
    fmt::print("\n");
    std::fflush(stdout);
    return f;
}

// A folder holding a monospace font under the name the status panel looks
// for, so the panel draws its text as it does for users; empty without one.
class FontsFolder {
public:
    FontsFolder() {
        namespace fs = std::filesystem;
        std::error_code error;
        for (const char* font : {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
                                 "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf",
                                 "/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf"}) {
            if (!fs::exists(font, error)) continue;
            const fs::path folder = fs::temp_directory_path(error) / fmt::format("pexlor-bench-fonts-{}", getpid());
            fs::create_directories(folder, error);
            if (!fs::copy_file(font, folder / "consola.ttf", fs::copy_options::overwrite_existing, error)) break;
            folder_ = folder;
            return;
        }
    }
    ~FontsFolder() {
        std::error_code error;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, error);
    }
    FontsFolder(const FontsFolder&) = delete;
    FontsFolder& operator=(const FontsFolder&) = delete;
    std::string path() const { return folder_.empty() ? std::string{} : (folder_ / "").string(); }

private:
    std::filesystem::path folder_;
};

// Milliseconds for one warm memcpy of `bytes`, the best of several runs.
double memcpy_ms(std::size_t bytes) {
    std::vector<std::uint8_t> from(bytes, 0x5A), to(bytes, 0);
    double best = 1e300;
    for (int run = 0; run < 20; ++run) {
        constexpr int kCopies = 200;
        const double start = thread_cpu_ms();
        for (int i = 0; i < kCopies; ++i) {
            from[static_cast<std::size_t>(i) % bytes] = static_cast<std::uint8_t>(i);
            std::memcpy(to.data(), from.data(), bytes);
            asm volatile("" : : "r"(to.data()) : "memory");
        }
        best = std::min(best, (thread_cpu_ms() - start) / kCopies);
    }
    return best;
}

// One radar frame drawn and presented as the renderer does it, new levels
// each time; milliseconds a frame, the best of several runs.
double radar_frame_ms(double size, std::uint8_t style) {
    AudioOverlay audio = SimulatedPlatform::radar_payload(size);
    audio.style = style;
    CountingWindow window(0);
    RadarBuffers buffers;
    render_audio_radar(window, audio, {2560, 1440}, buffers);
    double best = 1e300;
    for (int run = 0; run < 10; ++run) {
        constexpr int kFrames = 50;
        const double start = thread_cpu_ms();
        for (int i = 0; i < kFrames; ++i) {
            audio.frame.direction = -1.0f + 2.0f * static_cast<float>((run * kFrames + i) % 16) / 15.0f;
            audio.frame.left.assign(128, -70.0f + static_cast<float>((i * 7) % 60));
            audio.frame.right.assign(128, -10.0f - static_cast<float>((i * 11) % 60));
            render_audio_radar(window, audio, {2560, 1440}, buffers);
        }
        best = std::min(best, (thread_cpu_ms() - start) / kFrames);
    }
    return best;
}

std::size_t window_bytes(double size) {
    const auto side = static_cast<std::size_t>(std::ceil(std::clamp(size, 64.0, 1024.0))) + 8;
    return side * side * 4;
}

// `only`: that scenario alone, run once, and nothing else.
int run_all(std::string_view only) {
    const FontsFolder fonts_folder;
    const std::string fonts = fonts_folder.path();
    if (fonts.empty()) fmt::print("no monospace font found: the status panel draws without its text\n");

    // The parts of "everything on", each as it is there: the ring over the
    // animated crosshair, the status panel with its text and a game's frame
    // rate, the radar at the store's default size, a bind every 2 s.
    Scenario crosshair_ring{"animated crosshair with the ring alone", true, true, true};
    Scenario status{"status panel with text and frame rate alone"};
    status.status = true;
    Scenario radar{"radar 220 px alone"};
    radar.radar = true;
    Scenario binds{"bind pop-up every 2 s alone"};
    binds.binds = true;
    Scenario everything{"everything on", true, true, true, true, true, 220.0, true};
    Scenario still{"still crosshair alone", true};
    Scenario animated{"animated crosshair alone", true, true};
    Scenario still_ring{"ring on a still crosshair alone", true, false, true};
    Scenario still_radar{"still crosshair + radar", true};
    still_radar.radar = true;
    Scenario animated_radar{"animated crosshair + radar", true, true};
    animated_radar.radar = true;
    Scenario largest{"radar 400 px alone"};
    largest.radar = true;
    largest.radar_size = 400.0;
    // The same with every composed picture kept, beside the 16 MB budget;
    // and an animation whose pictures are composed (scale 2), past the budget.
    Scenario crosshair_ring_kept = every_picture_kept(crosshair_ring);
    Scenario everything_kept = every_picture_kept(everything);
    Scenario scaled_ring{"animated crosshair 256 px at scale 2 with the ring alone", true, true, true};
    scaled_ring.frame_side = 256;
    scaled_ring.scale = 2.0;
    Scenario scaled_ring_kept = every_picture_kept(scaled_ring);

    if (!only.empty()) {
        for (const Scenario* scenario :
             {&crosshair_ring, &status, &radar, &binds, &everything, &still, &animated, &still_ring, &still_radar,
              &animated_radar, &largest, &crosshair_ring_kept, &everything_kept, &scaled_ring, &scaled_ring_kept}) {
            if (scenario->name != only) continue;
            report(*scenario, fonts, 1);
            return 0;
        }
        fmt::print(stderr, "no scenario \"{}\"\n", only);
        return 2;
    }

    const Figures f_crosshair_ring = report(crosshair_ring, fonts);
    const Figures f_status = report(status, fonts);
    const Figures f_radar = report(radar, fonts);
    const Figures f_binds = report(binds, fonts);
    const Figures f_everything = report(everything, fonts);
    const double parts =
        f_crosshair_ring.cpu_ms_per_s + f_status.cpu_ms_per_s + f_radar.cpu_ms_per_s + f_binds.cpu_ms_per_s;
    fmt::print("sum of the parts alone: {:.2f} ms/s; everything on: {:.2f} ms/s, {:.2f}\u00d7 the sum\n", parts,
               f_everything.cpu_ms_per_s, f_everything.cpu_ms_per_s / parts);

    // The budget against keeping every picture, each pair side by side.
    for (const auto& [budgeted, kept] : {std::pair{&everything, &everything_kept},
                                         std::pair{&crosshair_ring, &crosshair_ring_kept},
                                         std::pair{&scaled_ring, &scaled_ring_kept}}) {
        const Figures with_budget = budgeted == &everything ? f_everything
                                    : budgeted == &crosshair_ring ? f_crosshair_ring
                                                                  : report(*budgeted, fonts);
        const Figures every = report(*kept, fonts);
        fmt::print("{}: the 16 MiB budget {:.2f} ms/s, every picture kept {:.2f} ms/s: {:.2f}\u00d7\n", budgeted->name,
                   with_budget.cpu_ms_per_s, every.cpu_ms_per_s, with_budget.cpu_ms_per_s / every.cpu_ms_per_s);
    }

    report(still, fonts);
    report(animated, fonts);
    report(still_ring, fonts);
    report(still_radar, fonts);
    report(animated_radar, fonts);
    const Figures f_largest = report(largest, fonts);

    // A frame of the radar in the loop: its second's cost over its 30 frames.
    for (const auto& [size, figures] : {std::pair{220.0, f_radar}, std::pair{400.0, f_largest}}) {
        const double loop_frame = figures.cpu_ms_per_s / std::max(figures.radar, 1.0);
        fmt::print("radar {:.0f} px in the loop: {:.2f}\u00d7 a memcpy of its window\n", size,
                   loop_frame / memcpy_ms(window_bytes(size)));
    }
    // The drawing alone, a frame after another, at each size and style.
    for (const double size : {220.0, 400.0}) {
        const double floor = memcpy_ms(window_bytes(size));
        for (const std::uint8_t style : {0, 1, 2}) {
            const double frame = radar_frame_ms(size, style);
            fmt::print("radar {:.0f} px style {}, drawn alone: {:.2f}\u00d7 a memcpy of its window ({:.3f} ms a frame)\n",
                       size, style, frame / floor, frame);
        }
    }
    return 0;
}

}  // namespace
}  // namespace pexlor::overlay

int main(int argc, char** argv) { return pexlor::overlay::run_all(argc > 1 ? argv[1] : ""); }
