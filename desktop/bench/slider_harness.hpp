#pragma once
// A slider through the whole program, for the benchmarks: the program but
// the overlay, the tray and the bridge thread, with a page (cpp-httplib's
// client) that has opened its window and its event stream; and its floor, a
// bare loopback server (cpp-httplib's) answering a reply of the same size.
// One round is `steps` slider steps, then as many requests to the floor.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/builtin/builtin_library.hpp"
#include "core/store/store_file.hpp"
#include "desktop/app/application.hpp"
#include "desktop/app/program_services.hpp"
#include "desktop/shell/shell_builder.hpp"
#include "system/log/logging.hpp"

namespace pexlor::desktop::slider {

// A page's event stream: counts the bytes and keeps a short tail to find a value in.
class TailReader {
public:
    void start(int port, httplib::Headers headers, std::string path = "/_pexlor/events") {
        client_ = std::make_unique<httplib::Client>("127.0.0.1", port);
        client_->set_read_timeout(60, 0);
        thread_ = std::thread([this, headers, path] {
            client_->Get(path, headers, [this](const char* data, std::size_t size) {
                std::lock_guard lock(mutex_);
                bytes_ += size;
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
        bytes_ = 0;
    }
    // Received since the last clear().
    std::size_t bytes() {
        std::lock_guard lock(mutex_);
        return bytes_;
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
    std::size_t bytes_ = 0;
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
#ifndef _WIN32
        std::signal(SIGPIPE, SIG_IGN);
#endif
        std::filesystem::create_directories(folder_);
        // The builder's overlay is one nobody reads: sends cost their building, not a growing queue.
        auto [wake_tx, wake_rx] = system::make_channel<Wake>();
        shell_ = ShellBuilder(core::Store{(folder_ / "pexlor-store.json").string(), std::move(data), std::nullopt})
                     .bridge_wake(wake_tx)
                     .build();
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
    int port() const { return port_; }
    // A page's headers: its session cookie and its origin.
    const httplib::Headers& headers() const { return headers_; }

private:
    std::filesystem::path folder_ = std::filesystem::temp_directory_path() /
                                    ("pexlor-slider-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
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

inline double next_value(std::uint64_t& counter) { return 1000.5 + static_cast<double>(counter++ % 100000); }

using Clock = std::chrono::steady_clock;

inline double median(std::vector<double> values) {
    std::ranges::sort(values);
    return values.empty() ? 0 : values[values.size() / 2];
}

inline double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline const std::string kFloorRequest = R"({"command":"settings_update","args":{"partial":{"thickness":1000.5}}})";

struct Round {
    double ours_ms = 0;
    double floor_ms = 0;
};

// `steps` slider steps one after another, then as many requests to the
// floor, so both meet the same machine. With `to_event`, ours ends when the
// last step is stored and its state:changed has arrived. None on a failure,
// which it prints.
inline std::optional<Round> run_round(Program& ours, FloorServer& floor, int steps, bool to_event,
                                      std::uint64_t& counter) {
    const auto failed = [](const char* what) {
        std::fprintf(stderr, "%s\n", what);
        return std::nullopt;
    };
    Round round;
    ours.stream().clear();
    double last = 0;
    auto start = Clock::now();
    for (int i = 0; i < steps; ++i)
        if (!ours.step(last = next_value(counter))) return failed("settings_update failed");
    if (to_event && !ours.stream().wait_for("\"thickness\":" + nlohmann::json(last).dump()))
        return failed("the last value's state:changed never came");
    round.ours_ms = ms_since(start);
    if (ours.shell().store.lock()->data.settings.thickness != last) return failed("not stored");
    start = Clock::now();
    for (int i = 0; i < steps; ++i)
        if (!floor.request(kFloorRequest)) return failed("the floor server failed");
    round.floor_ms = ms_since(start);
    return round;
}

inline core::StoreData builtins_24() {
    core::StoreData data;
    if (!core::ensure_default_profiles(data)) data = {};
    return data;
}

// A store file's data (the 200-crosshair library of tools/library_fixture); empty when it does not load.
inline core::StoreData library_at(const std::string& path) {
    auto load = core::load_store(path);
    if (load.status != core::StoreLoadStatus::loaded) return {};
    return std::move(load.store.data);
}

}  // namespace pexlor::desktop::slider
