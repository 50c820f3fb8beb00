// The application shell end to end on loopback: a test thread plays the
// browser, the real host, dispatcher and Shell answer it.
#include "desktop/app/application.hpp"

#include <filesystem>
#include <future>

#include <gtest/gtest.h>
#include <httplib.h>

#include "core/store/platform_files.hpp"
#include "desktop/app/tests/app_test_support.hpp"
#include "desktop/host/tests/stream_reader.hpp"
#include "desktop/shell/shell.hpp"

#ifndef _WIN32
#include <csignal>
#endif

namespace pexlor::desktop {
namespace application_test {
namespace {

using namespace std::chrono_literals;
using namespace testing;
using nlohmann::json;

// Takes the place of the system's browser. The launch URL crosses from the application's thread to
// the test through the promise, which can be set once, so one fixture serves a single launch: a
// second set_value would throw.
class BrowserPlatform final : public ApplicationPlatform {
public:
    std::optional<WindowIcon> load_default_window_icon() override {
        return WindowIcon{.rgba = std::vector<std::uint8_t>(16 * 16 * 4, 0x80), .width = 16, .height = 16};
    }
    std::expected<void, std::string> launch_browser(const std::string& url) override {
        launches.set_value(url);
        return {};
    }
    void bring_window_forward(const std::string& title) override { (void)title; }
    void open_external(const std::string& url) override { (void)url; }
    std::optional<unsigned> last_host_port() override { return std::nullopt; }
    void keep_host_port(unsigned port) override { kept_port = port; }

    std::promise<std::string> launches;
    // Atomic because it is written off the test thread and read on it.
    std::atomic<unsigned> kept_port{0};
};

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef _WIN32
        // Writing to a socket the other side has closed raises SIGPIPE, which would end the whole
        // test process; when ignored, it comes back as a write error instead.
        std::signal(SIGPIPE, SIG_IGN);
#endif
    }

    // A test that stopped early still ends the application it started.
    void TearDown() override {
        // Nothing is left to do if start() never got to the application, if the test already took
        // the code (get() leaves the future invalid) or if the application has ended. Otherwise
        // quitting is set before the exit is requested, the order that marks the exit as a wanted
        // one, and the wait keeps the fixture alive until run_application has returned.
        if (!exit_code.valid() || exit_code.wait_for(0s) == std::future_status::ready) return;
        fixture->shell->quitting = true;
        fixture->shell->app.get()->get()->request_exit(0);
        exit_code.wait();
    }

    void start(bool with_tray, core::StoreData data = {}) {
        // app_set = false leaves the Shell without an application; run_application is to supply
        // the one that the later request_exit calls go through.
        fixture = std::make_unique<ShellFixture>(
            ShellOptions{.data = std::move(data), .with_tray = with_tray, .app_set = false});
        auto [wake_tx, wake_rx] = system::make_channel<Wake>();
        AppRegistration registration{
            .shell = shared_shell(*fixture),
            .services = journaled_services(fixture->journal),
            .setup = {.wake_rx = std::move(wake_rx),
                      .start_minimized = false,
                      .tray = nullptr,
                      .spawn_bridge = [](BridgeContext) -> std::expected<void, std::string> { return {}; }},
        };
        // Needs its own thread, since run_application returns only when the application ends. The
        // lambda is mutable so that the captured registration can be moved out of it.
        exit_code = std::async(std::launch::async, [this, registration = std::move(registration)]() mutable {
            return run_application(std::move(registration), platform);
        });
        // A plain get() would hang the test for good if the application failed before launching;
        // the timed wait turns that into a failure.
        auto launched = platform.launches.get_future();
        ASSERT_EQ(launched.wait_for(10s), std::future_status::ready) << "the window was never launched";
        launch_url = launched.get();
    }

    // What the browser does with the launch URL: follow it once and keep the cookie.
    void open_page(const std::string& page_name = {}) {
        const auto prefix = std::string("http://127.0.0.1:");
        ASSERT_TRUE(launch_url.starts_with(prefix)) << launch_url;
        const auto slash = launch_url.find('/', prefix.size());
        port = std::stoi(launch_url.substr(prefix.size(), slash - prefix.size()));
        httplib::Client browser("127.0.0.1", port);
        const auto launched = browser.Get(launch_url.substr(slash));
        ASSERT_TRUE(launched);
        // httplib does not follow redirects unless told to, so the 303 itself arrives here, with
        // the session cookie in its header.
        ASSERT_EQ(launched->status, 303);
        const auto cookie = launched->get_header_value("Set-Cookie");
        // Cuts the attributes off: of "name=value; Path=/" just "name=value" is sent back.
        session = cookie.substr(0, cookie.find(';'));
        stream.start("127.0.0.1", port, {{"Cookie", session}},
                     page_name.empty() ? "/_pexlor/events" : "/_pexlor/events?page=" + page_name);
        // The stream must be open before a test invokes anything, or an event sent early could be
        // missed.
        ASSERT_TRUE(stream.wait_for_text(": keep-alive"));
    }

    // The answer's body as the page reads it, its members in the order sent.
    nlohmann::ordered_json invoke(const std::string& command, const json& args, const std::string& page_name = {}) {
        httplib::Client browser("127.0.0.1", port);
        browser.set_read_timeout(10, 0);
        json request{{"command", command}, {"args", args}};
        if (!page_name.empty()) request["page"] = page_name;
        const auto answer = browser.Post("/_pexlor/invoke",
                                         {{"Cookie", session}, {"Origin", "http://127.0.0.1:" + std::to_string(port)}},
                                         request.dump(), "application/json");
        // Failures come back as plain JSON strings: contains("resolve") is then false, and the
        // failed check prints the reason.
        if (!answer) return json("transport failure: " + httplib::to_string(answer.error()));
        if (answer->status != 200) return json("status " + std::to_string(answer->status));
        return nlohmann::ordered_json::parse(answer->body);
    }

    // Each state:changed frame received so far, its members in the order sent.
    std::vector<nlohmann::ordered_json> state_frames() {
        static constexpr std::string_view kStart = "event: state:changed\ndata: ";
        // The reader adds to received while the test runs, hence the lock. A frame's JSON ends at
        // its newline; half a frame would make parse throw, so a caller should wait for the end of
        // the event first.
        std::lock_guard lock(stream.mutex);
        std::vector<nlohmann::ordered_json> frames;
        for (auto at = stream.received.find(kStart); at != std::string::npos; at = stream.received.find(kStart, at)) {
            at += kStart.size();
            frames.push_back(nlohmann::ordered_json::parse(stream.received.substr(at, stream.received.find('\n', at) - at)));
        }
        return frames;
    }

    bool store_written() const {
        return std::filesystem::exists(core::platform::native_path(fixture->store_path));
    }

    // Order matters for destruction: exit_code goes before fixture and platform, and a future from
    // std::async waits in its destructor, so the application's thread cannot outlive these two.
    BrowserPlatform platform;
    std::unique_ptr<ShellFixture> fixture;
    std::future<int> exit_code;
    std::string launch_url, session;
    int port = 0;
    StreamReader stream;
};

TEST_F(ApplicationTest, CommandsRunAndTheirEventsReachThePage) {
    start(true);
    open_page();
    EXPECT_EQ(platform.kept_port, static_cast<unsigned>(port)) << "the port is kept for the next run";
    {
        httplib::Client replay("127.0.0.1", port);
        const auto again = replay.Get(launch_url.substr(launch_url.find("/_pexlor/")));
        ASSERT_TRUE(again);
        EXPECT_EQ(again->status, 403) << "a launch URL opens one window";
    }
    const auto state = invoke("state_get", json::object());
    ASSERT_TRUE(state.contains("resolve")) << state.dump();
    EXPECT_TRUE(state["resolve"].contains("settings"));
    EXPECT_EQ(state["resolve"]["settings"]["overlayVisible"], false);

    const auto shown = invoke("overlay_set_visible", {{"visible", true}});
    EXPECT_EQ(json(shown), json({{"resolve", true}}));
    EXPECT_TRUE(stream.wait_for_text("event: state:changed\ndata: {"));
    {
        std::lock_guard lock(stream.mutex);
        EXPECT_NE(stream.received.find("\"overlayVisible\":true"), std::string::npos);
    }
    EXPECT_TRUE(fixture->shell->store.lock()->data.settings.overlayVisible);
    EXPECT_TRUE(store_written()) << "the switch is saved at once";

    EXPECT_EQ(json(invoke("no_such_command", json::object())), json({{"reject", "command no_such_command not found"}}));
    EXPECT_EQ(invoke("overlay_set_visible", {{"visible", "yes"}})["reject"].is_string(), true);

    // With a tray the window's close leaves the program running.
    fixture->shell->store.lock()->data.settings.minimizeToTray = false;
    stream.stop = true;
    // Here the timeout is the wanted result: with a tray, the end of the page's stream must not
    // end the application.
    ASSERT_EQ(exit_code.wait_for(4s), std::future_status::timeout) << "the exit was let through";
    EXPECT_FALSE(fixture->shell->quitting.load());
    fixture->shell->quitting = true;
    fixture->shell->app.get()->get()->request_exit(0);
    ASSERT_EQ(exit_code.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(exit_code.get(), 0);
}

TEST_F(ApplicationTest, WithoutATrayClosingThePageQuits) {
    start(false);
    open_page();
    stream.stop = true;  // the user closes the window
    ASSERT_EQ(exit_code.wait_for(15s), std::future_status::ready);
    EXPECT_EQ(exit_code.get(), 0);
    EXPECT_TRUE(fixture->shell->quitting.load());
    EXPECT_TRUE(store_written());
    // Each shutdown puts the pointer back.
    EXPECT_EQ(fixture->pointer->restores, 2) << "the Quit path's and the Exit event's";
}

// The path of every object in `value` whose keys are not in ascending byte order.
void unordered_objects(const nlohmann::ordered_json& value, const std::string& path, std::vector<std::string>& out) {
    // last points at the previous key, and an equal key counts as out of order too.
    // {"a":1,"c":2,"b":3} reports ".b", since b is not above c. ordered_json is needed because
    // plain json would sort the keys itself and hide any disorder.
    if (value.is_object()) {
        const std::string* last = nullptr;
        for (const auto& member : value.items()) {
            if (last && !(*last < member.key())) out.push_back(path + "." + member.key());
            last = &member.key();
            unordered_objects(member.value(), path + "." + member.key(), out);
        }
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i) unordered_objects(value[i], path + "[" + std::to_string(i) + "]", out);
    }
}

std::vector<std::string> unordered_objects(const nlohmann::ordered_json& value) {
    std::vector<std::string> out;
    unordered_objects(value, "", out);
    return out;
}

// A missing number reads as 0, so a snapshot on the left of EXPECT_GT fails the check if it
// carries none.
std::uint64_t number_of(const nlohmann::ordered_json& snapshot) { return snapshot.value("snapshotNumber", std::uint64_t{0}); }

// What the page orders its answers and frames by: each snapshot it is handed
// carries a number that counts on in the order the program made them,
// whichever connection brings it, and every object lists its keys in byte
// order. The frame after this page's answer names the answer's profiles by key.
TEST_F(ApplicationTest, AnswersAndFramesCountOnInTheOrderTheyAreMade) {
    core::StoreData data;
    core::Profile animated = solid_profile("b", "Bravo");
    animated.animation = core::Animation{{{animated.pixels, 40}, {animated.pixels, 50}}};
    data.profiles = {animated, solid_profile("a", "Alpha")};
    start(true, data);
    open_page("page-1");
    const auto first = invoke("state_get", json::object(), "page-1");
    ASSERT_TRUE(first.contains("resolve")) << first.dump();
    const auto& answer = first["resolve"];
    EXPECT_EQ(unordered_objects(answer), std::vector<std::string>{});
    std::vector<std::string> members;
    for (const auto& member : answer.items()) members.push_back(member.key());
    const auto keys_at = std::ranges::find(members, "profileKeys");
    ASSERT_NE(keys_at, members.end());
    // Capitals come before small letters in byte order, so "profileKeys" sorts directly before
    // "profiles" and a reader has the keys by the time the profiles arrive.
    EXPECT_EQ(*std::next(keys_at), "profiles");
    const auto keys = answer["profileKeys"];
    ASSERT_EQ(keys.size(), 2u);

    // Sent under the same page name as the first request, so the program can tell that this page
    // already holds the profiles.
    ASSERT_EQ(json(invoke("overlay_set_visible", {{"visible", true}}, "page-1")), json({{"resolve", true}}));
    ASSERT_TRUE(stream.wait_for_text("event: state:changed\ndata: {"));
    // Waits for the blank line that ends an event, so that state_frames finds whole JSON to parse.
    ASSERT_TRUE(stream.wait_for_text("}\n\n"));
    const auto frames = state_frames();
    ASSERT_EQ(frames.size(), 1u);
    const auto& frame = frames[0];
    EXPECT_EQ(unordered_objects(frame), std::vector<std::string>{});
    EXPECT_GT(number_of(frame), number_of(answer)) << "made after the answer";
    EXPECT_EQ(frame["profileKeys"], keys);
    EXPECT_EQ(frame["profiles"], keys) << "the answer's profiles by key alone";

    // This answer comes over another connection than the frame, yet its number must be higher:
    // answers and frames draw on one count.
    const auto second = invoke("state_get", json::object(), "page-1");
    ASSERT_TRUE(second.contains("resolve")) << second.dump();
    EXPECT_GT(number_of(second["resolve"]), number_of(frame)) << "made after the frame";
    EXPECT_EQ(second["resolve"]["settings"]["overlayVisible"], true);
}

}  // namespace
}  // namespace application_test
}  // namespace pexlor::desktop
