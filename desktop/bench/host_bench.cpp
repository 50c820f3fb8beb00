// The settings host's paths: framing a large state as an event, and a
// command's round trip over loopback (a small answer, and the state of a
// library holding a 200-frame 256 x 256 animation), beside the per-character
// scan the frames were built with before. And a slider through the whole
// program: settings_update from a page (cpp-httplib's client) with its event
// stream open, through the host, the main thread's task loop, the dispatcher
// and the Shell, with the 24 built-ins and with the 200-crosshair library of
// tools/library_fixture; beside each its floor, a bare loopback server
// (cpp-httplib's) answering a reply of the same size. One step, and a drag of
// 60 steps until its last value is stored and its state:changed has arrived.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "core/builtin/builtin_library.hpp"
#include "core/store/store_file.hpp"
#include "desktop/app/application.hpp"
#include "desktop/app/program_services.hpp"
#include "desktop/host/event_stream.hpp"
#include "desktop/host/loopback_host.hpp"
#include "desktop/shell/shell.hpp"
#include "system/log/logging.hpp"

namespace pexlor::desktop {
namespace {

// About the size of the state with the big animation: one line of JSON.
const std::string& big_state_text() {
    static const std::string text = [] {
        std::string out = R"({"profiles":[{"animation":{"frames":[)";
        const std::string frame_pixels(349'528, 'A');
        for (int i = 0; i < 200; ++i) out += (i ? "," : "") + std::string(R"({"pixels":")") + frame_pixels + R"(","delay":40})";
        return out + "]}}]}";
    }();
    return text;
}

void EventFrameWholeTextScans(benchmark::State& state) {
    (void)big_state_text();  // built before the clock runs
    for (auto _ : state) benchmark::DoNotOptimize(event_frame_text("state:changed", big_state_text()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * big_state_text().size()));
}
BENCHMARK(EventFrameWholeTextScans)->Unit(benchmark::kMillisecond);

void EventFramePerCharacterSet(benchmark::State& state) {
    (void)big_state_text();
    for (auto _ : state) {
        const std::string_view data = big_state_text();
        std::string frame;
        if (data.find_first_of("\r\n") == std::string_view::npos) {
            frame.append("event: state:changed\ndata: ").append(data).append("\n\n");
        }
        benchmark::DoNotOptimize(frame);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * big_state_text().size()));
}
BENCHMARK(EventFramePerCharacterSet)->Unit(benchmark::kMillisecond);

// A host whose commands answer at once: "small" with a short value, "big" with the big state text.
struct BenchHost {
    std::unique_ptr<LoopbackHost> host;
    BenchHost() {
        auto started = LoopbackHost::start(
            {.assets = &frontend_assets(), .cookie_secret = "feedface"},
            {.invoke = [](std::string command, nlohmann::json, AnswerSink done) {
                if (command == "big") {
                    // Shared as the shell shares its profile texts: not copied.
                    TextPieces text;
                    text.append(std::shared_ptr<const std::string>(std::shared_ptr<void>{}, &big_state_text()));
                    return done(InvokeAnswer{true, nullptr, std::move(text)});
                }
                done(InvokeAnswer{true, true});
            }});
        if (started) host = std::move(*started);
    }
};

void Invoke(benchmark::State& state, const char* body) {
    (void)big_state_text();
    static BenchHost bench;
    if (!bench.host) return state.SkipWithError("the host did not start");
    httplib::Client page("127.0.0.1", static_cast<int>(bench.host->address().port));
    page.set_keep_alive(true);
    page.set_tcp_nodelay(true);
    const httplib::Headers headers{{"Cookie", "pexlor=feedface"}, {"Origin", bench.host->address().origin()}};
    for (auto _ : state) {
        const auto answer = page.Post("/_pexlor/invoke", headers, body, "application/json");
        if (!answer || answer->status != 200) return state.SkipWithError("the command failed");
        benchmark::DoNotOptimize(answer->body);
    }
}
BENCHMARK_CAPTURE(Invoke, small_answer, R"({"command":"small"})")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Invoke, big_state_answer, R"({"command":"big"})")->Unit(benchmark::kMillisecond);

// A page's event stream: counts the bytes and keeps a short tail to find a value in.
class TailReader {
public:
    void start(int port, httplib::Headers headers) {
        client_ = std::make_unique<httplib::Client>("127.0.0.1", port);
        client_->set_read_timeout(60, 0);
        thread_ = std::thread([this, headers] {
            client_->Get("/_pexlor/events", headers, [this](const char* data, std::size_t size) {
                std::lock_guard lock(mutex_);
                tail_.append(data, size);
                if (tail_.size() > 2 * kKeep) tail_.erase(0, tail_.size() - kKeep);
                changed_.notify_all();
                return !stop_.load();
            });
        });
    }
    // Waits until `text` has arrived since the last clear().
    bool wait_for(const std::string& text) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60),
                                 [&] { return tail_.find(text) != std::string::npos; });
    }
    void clear() {
        std::lock_guard lock(mutex_);
        tail_.clear();
    }
    ~TailReader() {
        stop_ = true;
        if (client_) client_->stop();
        if (thread_.joinable()) thread_.join();
    }

private:
    static constexpr std::size_t kKeep = 1 << 16;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string tail_;
    std::atomic<bool> stop_{false};
    std::unique_ptr<httplib::Client> client_;
    std::thread thread_;
};

class CapturingPlatform final : public ApplicationPlatform {
public:
    std::optional<WindowIcon> load_default_window_icon() override { return std::nullopt; }
    std::expected<void, std::string> launch_browser(const std::string& url) override {
        launches.set_value(url);
        return {};
    }
    void bring_window_forward(const std::string&) override {}
    void open_external(const std::string&) override {}
    std::optional<unsigned> last_host_port() override { return std::nullopt; }
    void keep_host_port(unsigned) override {}
    std::promise<std::string> launches;
};

// The whole program but the overlay, the tray and the bridge thread, with a
// page that has opened its window and its event stream.
class Program {
public:
    explicit Program(core::StoreData data) {
        log::init_logging(log::parse_log_filter("off"), log::ColorStyle::never);
        std::signal(SIGPIPE, SIG_IGN);
        std::filesystem::create_directories(folder_);
        // The overlay's end is dropped: sends cost their building, not a growing queue.
        auto [commands, dropped_commands] = system::make_channel<overlay::OverlayCommand>();
        auto [events_tx, events] = system::make_channel<overlay::OverlayEvent>();
        { auto dropped = std::move(dropped_commands); }
        auto [wake_tx, wake_rx] = system::make_channel<Wake>();
        shell_ = std::make_shared<Shell>(ShellParts{
            .overlay = overlay::OverlayHandle(std::move(commands), std::move(events), std::nullopt, 0, nullptr),
            .tray = nullptr,
            .store = core::Store{(folder_ / "pexlor-store.json").string(), std::move(data), std::nullopt},
            .apo_status = ApoStatus{},
            .bridge_wake = BridgeWake(wake_tx),
        });
        wake_ = std::move(wake_tx);
        AppRegistration registration{
            .shell = shell_,
            .services = std::make_shared<ProgramServices>(),
            .setup = {.wake_rx = std::move(wake_rx),
                      .start_minimized = false,
                      .tray = nullptr,
                      .spawn_bridge = [](BridgeContext) -> std::expected<void, std::string> { return {}; }},
        };
        exit_ = std::async(std::launch::async, [this, registration = std::move(registration)]() mutable {
            return run_application(std::move(registration), platform_);
        });
        auto launched = platform_.launches.get_future();
        if (launched.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return;
        const std::string url = launched.get();
        const std::string prefix = "http://127.0.0.1:";
        const auto slash = url.find('/', prefix.size());
        port_ = std::stoi(url.substr(prefix.size(), slash - prefix.size()));
        httplib::Client browser("127.0.0.1", port_);
        const auto launch = browser.Get(url.substr(slash));
        if (!launch || launch->status != 303) return;
        const auto cookie = launch->get_header_value("Set-Cookie");
        const std::string session = cookie.substr(0, cookie.find(';'));
        headers_ = {{"Cookie", session}, {"Origin", prefix + std::to_string(port_)}};
        stream_.start(port_, {{"Cookie", session}});
        page_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
        page_->set_keep_alive(true);
        page_->set_tcp_nodelay(true);
        page_->set_read_timeout(60, 0);
        // The page's first state: the stream then holds every profile. The
        // first frame carries them all; it is read before anything is timed.
        ready_ = invoke(R"({"command":"state_get"})").has_value() && step(0.25).has_value() &&
                 stream_.wait_for("\"thickness\":0.25");
    }

    ~Program() {
        shell_->quitting = true;
        if (const auto* app = shell_->app.get()) (*app)->request_exit(0);
        if (exit_.valid()) exit_.wait_for(std::chrono::seconds(20));
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    bool ready() const { return ready_; }

    std::optional<std::string> invoke(const std::string& body) {
        const auto answer = page_->Post("/_pexlor/invoke", headers_, body, "application/json");
        if (!answer || answer->status != 200 || !answer->body.starts_with(R"({"resolve")")) {
            std::fprintf(stderr, "%s: %s\n", body.c_str(),
                         answer ? (std::to_string(answer->status) + " " + answer->body.substr(0, 200)).c_str()
                                : httplib::to_string(answer.error()).c_str());
            return std::nullopt;
        }
        return answer->body;
    }
    // One slider step: thickness set to `value` (a half, so its text is unmistakable).
    std::optional<std::string> step(double value) {
        return invoke(R"({"command":"settings_update","args":{"partial":{"thickness":)" + std::to_string(value) + "}}}");
    }
    TailReader& stream() { return stream_; }
    Shell& shell() { return *shell_; }

private:
    std::filesystem::path folder_ =
        std::filesystem::temp_directory_path() / ("pexlor-host-bench-" + std::to_string(::getpid()));
    CapturingPlatform platform_;
    std::shared_ptr<Shell> shell_;
    std::optional<system::Sender<Wake>> wake_;
    std::future<int> exit_;
    int port_ = 0;
    httplib::Headers headers_;
    TailReader stream_;
    std::unique_ptr<httplib::Client> page_;
    bool ready_ = false;
};

core::StoreData builtins_24() {
    core::StoreData data;
    if (!core::ensure_default_profiles(data)) data = {};
    return data;
}

core::StoreData library_200() {
    auto load = core::load_store(PEXLOR_LIBRARY_FIXTURE);
    if (load.status != core::StoreLoadStatus::loaded) return {};
    return std::move(load.store.data);
}

Program& program(bool large) {
    if (large) {
        static Program with_library(library_200());
        return with_library;
    }
    static Program with_builtins(builtins_24());
    return with_builtins;
}

// A bare loopback server answering every POST with `body`.
class FloorServer {
public:
    explicit FloorServer(std::string body) : body_(std::move(body)) {
        server_.set_tcp_nodelay(true);
        server_.Post("/_pexlor/invoke", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(body_, "application/json");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::yield();
        client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
        client_->set_keep_alive(true);
        client_->set_tcp_nodelay(true);
    }
    ~FloorServer() {
        server_.stop();
        thread_.join();
    }
    bool request(const std::string& body) {
        const auto answer = client_->Post("/_pexlor/invoke", body, "application/json");
        return answer && answer->status == 200 && answer->body.size() == body_.size();
    }

private:
    std::string body_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::unique_ptr<httplib::Client> client_;
};

double next_value(std::uint64_t& counter) { return 1000.5 + static_cast<double>(counter++ % 100000); }

using Clock = std::chrono::steady_clock;

double median(std::vector<double> values) {
    std::ranges::sort(values);
    return values.empty() ? 0 : values[values.size() / 2];
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void report(benchmark::State& state, const std::vector<double>& ours, const std::vector<double>& floor) {
    state.counters["ours_ms"] = median(ours);
    state.counters["floor_ms"] = median(floor);
    state.counters["ratio"] = median(ours) / median(floor);
}

const std::string kFloorRequest = R"({"command":"settings_update","args":{"partial":{"thickness":1000.5}}})";

// `steps` slider steps one after another, then as many requests to the
// floor, in turn each iteration so both meet the same machine; the
// iteration's time is the two together, the counters each one's median.
// With `to_event`, ours ends when the last step is stored and its
// state:changed has arrived.
void side_by_side(benchmark::State& state, bool large, int steps, bool to_event) {
    Program& ours = program(large);
    if (!ours.ready()) return state.SkipWithError("the program did not start");
    const auto reply = ours.step(0.5);
    if (!reply) return state.SkipWithError("settings_update failed");
    FloorServer floor(*reply);
    std::uint64_t counter = 0;
    std::vector<double> ours_ms, floor_ms;
    for (auto _ : state) {
        ours.stream().clear();
        double last = 0;
        auto start = Clock::now();
        for (int i = 0; i < steps; ++i)
            if (!ours.step(last = next_value(counter))) return state.SkipWithError("settings_update failed");
        if (to_event && !ours.stream().wait_for("\"thickness\":" + nlohmann::json(last).dump()))
            return state.SkipWithError("the last value's state:changed never came");
        ours_ms.push_back(ms_since(start));
        if (ours.shell().store.lock()->data.settings.thickness != last) return state.SkipWithError("not stored");
        start = Clock::now();
        for (int i = 0; i < steps; ++i)
            if (!floor.request(kFloorRequest)) return state.SkipWithError("the floor server failed");
        floor_ms.push_back(ms_since(start));
    }
    report(state, ours_ms, floor_ms);
    state.counters["reply_bytes"] = static_cast<double>(reply->size());
}

void SettingsUpdate(benchmark::State& state, bool large) { side_by_side(state, large, 1, false); }
void SliderDrag(benchmark::State& state, bool large) { side_by_side(state, large, 60, true); }

BENCHMARK_CAPTURE(SettingsUpdate, builtins_24, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(SettingsUpdate, library_200, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(SliderDrag, builtins_24, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(SliderDrag, library_200, true)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace pexlor::desktop
