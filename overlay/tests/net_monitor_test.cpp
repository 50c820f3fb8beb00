/*
 * Checks the ping monitor from its arithmetic up to the command that starts it. The first tests
 * call the pure functions that turn a window of samples into figures and clamp the timings. The
 * cycle tests run the monitor's loop on the test's own thread, with scripted replies and a clock
 * that moves only in the wait. One test then runs the real thread to see it publish and stop, and
 * the PingRule tests send status settings to see when a monitor is started, kept or dropped.
 */
#include "overlay/metrics/net_monitor.hpp"

#include <gtest/gtest.h>

#include <future>

#include "overlay/loop/apply_command.hpp"
#include "overlay/tests/fake_net_service.hpp"
#include "system/tests/log_capture.hpp"

namespace pexlor::overlay {
namespace net_monitor_test {
namespace {

using namespace std::chrono_literals;

PingSample answered(float ms) { return {true, ms}; }
constexpr PingSample lost{};

TEST(PingResults, FiguresOfTheWindow) {
    // The expected figures are, in order: connected, ping, loss, jitter, target, blocked. In the
    // first case one of four is lost, so the loss is 25 percent, and the jitter is the mean step
    // between answers, taken across the gap: (|30 - 20| + |25 - 30|) / 2 = 7.5. Loss needs three
    // samples and jitter two answers. Five silent samples on a live connection mean blocked, and
    // the loss is then withheld.
    const struct {
        const char* name;
        std::deque<PingSample> window;
        // Counts answers over the monitor's whole life, so it can exceed those in the window. With
        // no connection state, a count above zero is what makes the result connected.
        std::uint64_t answered_total;
        bool connected, ready;
        NetworkMetrics expected;
    } cases[] = {
        {"20, lost, 30, 25", {answered(20), lost, answered(30), answered(25)}, 3, true, true,
         {true, 25.0f, 25.0f, 7.5f, std::nullopt, false}},
        {"two samples: no loss yet, no jitter", {answered(20), lost}, 1, true, true,
         {true, 20.0f, std::nullopt, std::nullopt, std::nullopt, false}},
        {"nothing answered in four", {lost, lost, lost, lost}, 0, true, true,
         {true, std::nullopt, 100.0f, std::nullopt, std::nullopt, false}},
        {"nothing answered in five", {lost, lost, lost, lost, lost}, 0, true, true,
         {true, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true}},
        {"unusable probe", {lost}, 0, true, false, {true, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true}},
        {"unusable probe, no connection state", {lost}, 0, false, false,
         {false, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true}},
        {"no connection state, answers seen", {lost, lost, answered(8)}, 4, false, true,
         {true, 8.0f, 200.0f / 3.0f, std::nullopt, std::nullopt, false}},
        {"no connection state, none answered", {lost, lost, lost, lost, lost}, 0, false, true,
         {false, std::nullopt, 100.0f, std::nullopt, std::nullopt, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ping_results(c.window, c.answered_total, c.connected, c.ready), c.expected) << c.name;
}

// The interval is held to 500..5000 ms and the timeout is that interval capped at 1000 ms, so
// waiting for a reply does not run past the next request.
TEST(PingResults, IntervalAndTimeoutClamps) {
    const struct {
        std::uint32_t configured, interval;
        std::chrono::milliseconds timeout;
    } cases[] = {{300, 500, 500ms}, {100, 500, 500ms}, {1200, 1200, 1000ms}, {9000, 5000, 1000ms}};
    for (const auto& c : cases) {
        EXPECT_EQ(ping_interval_ms(c.configured), c.interval) << c.configured;
        // The timeout is taken from the clamped interval: 100 configured gives 500 for both.
        EXPECT_EQ(ping_timeout(ping_interval_ms(c.configured)), c.timeout) << c.configured;
    }
}

// Answers from a script; unresolvable or silent hosts never touch the network.
struct ScriptedProbe final : PingProbe {
    bool connected() override { return connection; }
    bool open() override { return opens; }
    std::optional<Ipv4Address> resolve_ipv4(const std::string& host) override {
        resolved.push_back(host);
        return address;
    }
    std::optional<float> echo(const Ipv4Address&, std::chrono::milliseconds timeout) override {
        timeouts.push_back(timeout);
        // Past the end of the script every echo is lost, so a probe without replies is a silent
        // host. The timeout is recorded first, which makes the size of timeouts the number of
        // echoes sent.
        if (replies.empty()) return std::nullopt;
        auto reply = replies.front();
        replies.pop_front();
        return reply;
    }
    bool connection = true;
    bool opens = true;
    // Reset it to play a host name that does not resolve.
    std::optional<Ipv4Address> address = Ipv4Address{127, 0, 0, 1};
    std::deque<std::optional<float>> replies;
    std::vector<std::string> resolved;
    std::vector<std::chrono::milliseconds> timeouts;
};

// Runs `cycles` cycles on this thread: the wait moves a fake clock to its
// deadline and keeps what each cycle published.
struct Cycles {
    std::vector<NetworkMetrics> published;
    std::vector<std::chrono::milliseconds> waits;  // deadline minus the cycle's start
};
// The state is local, so each call begins with an empty window. cycles must be at least 1: the
// count is compared after the push, so 0 would never match and the loop would not end.
Cycles run_cycles(ScriptedProbe& probe, int cycles, std::uint32_t interval_ms = 1000, std::string host = "127.0.0.1") {
    Cycles out;
    NetMonitorState results;
    auto clock = std::chrono::steady_clock::time_point{} + 50s;
    auto cycle_start = clock;
    run_net_monitor(
        probe, host, results, interval_ms,
        [&] {
            // The clock stands still between waits, so a cycle may read it several times and still
            // get the same start.
            cycle_start = clock;
            return clock;
        },
        [&](std::chrono::steady_clock::time_point deadline) {
            // An echo takes no time on the fake clock, so this is the full interval.
            out.waits.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - cycle_start));
            clock = deadline;
            // The call comes from inside run_net_monitor on this same thread, so the loop must not
            // hold a plain mutex across its wait.
            std::lock_guard guard(results.lock);
            out.published.push_back(results.metrics);
            // True tells the loop to end.
            return static_cast<int>(out.published.size()) == cycles;
        });
    return out;
}

TEST(NetMonitorCycle, AnsweringHostGivesPingLossAndJitter) {
    ScriptedProbe probe;
    probe.replies = {20.0f, std::nullopt, 30.0f, 25.0f};
    const auto run = run_cycles(probe, 4, 500);
    // The same samples as the first window case, now gathered by the loop, which also fills in the
    // target.
    EXPECT_EQ(run.published.back(), (NetworkMetrics{true, 25.0f, 25.0f, 7.5f, "127.0.0.1", false}));
    EXPECT_EQ(run.waits, std::vector<std::chrono::milliseconds>(4, 500ms)) << "one request per interval";
    EXPECT_EQ(probe.timeouts, std::vector<std::chrono::milliseconds>(4, 500ms));
    EXPECT_EQ(probe.resolved.size(), 1u) << "a resolved host is not resolved again";
}

TEST(NetMonitorCycle, SilentHostIsReportedBlockedFromTheFifthCycle) {
    ScriptedProbe probe;  // answers nothing
    const auto run = run_cycles(probe, 6);
    ASSERT_EQ(run.published.size(), 6u);
    // i counts from 0. Cycles 1 and 2 have too few samples for a loss, cycles 3 and 4 show 100
    // percent, and the fifth silent sample turns the result to blocked.
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(run.published[i].icmpBlocked) << "cycle " << i + 1;
        EXPECT_EQ(run.published[i].lossPct, i >= 2 ? std::optional<float>(100.0f) : std::nullopt) << "cycle " << i + 1;
    }
    for (int i = 4; i < 6; ++i)
        EXPECT_EQ(run.published[i], (NetworkMetrics{true, std::nullopt, std::nullopt, std::nullopt, "127.0.0.1", true}))
            << "cycle " << i + 1;
}

TEST(NetMonitorCycle, UnresolvableHostIsBlockedAndResolvedAgainEveryCycle) {
    ScriptedProbe probe;
    probe.address.reset();
    const auto run = run_cycles(probe, 3, 1000, "no-such-host.invalid");
    // Without an address the host is blocked from the first cycle; the five-sample rule is for
    // hosts that resolve.
    for (const auto& r : run.published) EXPECT_TRUE(r.icmpBlocked && !r.pingMs && r.target == "no-such-host.invalid");
    EXPECT_EQ(probe.resolved.size(), 3u);
    EXPECT_TRUE(probe.timeouts.empty()) << "nothing is sent without an address";
}

TEST(NetMonitorCycle, OnlyTheNewestTwentySamplesCount) {
    ScriptedProbe probe;
    for (int i = 0; i < 5; ++i) probe.replies.push_back(std::nullopt);
    for (int i = 0; i < 20; ++i) probe.replies.push_back(10.0f);
    const auto run = run_cycles(probe, 25);
    // Index 23 is the state after 24 samples. The window then holds samples 5 to 24, of which only
    // the fifth was lost: 1 / 20 = 5 percent. The next sample pushes it out.
    EXPECT_EQ(run.published[23].lossPct, 5.0f) << "one of the five losses is still in the window";
    EXPECT_EQ(run.published[24].lossPct, 0.0f);
    EXPECT_EQ(run.published[24].pingMs, 10.0f);
}

TEST(NetMonitorThread, PublishesAndEndsAtItsNextWaitOnceToldToStop) {
    struct Signalled final : PingProbe {
        Signalled(std::promise<void>& answered, std::promise<void>& gone) : answered_(answered), gone_(gone) {}
        // The destruction of the probe is the test's sign that the monitor's loop has ended and
        // let go of it.
        ~Signalled() override { gone_.set_value(); }
        bool connected() override { return true; }
        bool open() override { return true; }
        std::optional<Ipv4Address> resolve_ipv4(const std::string&) override { return Ipv4Address{127, 0, 0, 1}; }
        std::optional<float> echo(const Ipv4Address&, std::chrono::milliseconds) override {
            // A promise can be set only once; a second set_value would throw on the monitor's
            // thread.
            if (!once_) answered_.set_value();
            once_ = true;
            return 3.0f;
        }
        std::promise<void>& answered_;
        std::promise<void>& gone_;
        bool once_ = false;
    };
    struct Service final : NetService {
        bool connected() override { return true; }
        std::unique_ptr<PingProbe> make_probe() override { return std::make_unique<Signalled>(answered, gone); }
        // The probe holds references to these, so the service is declared outside the block in
        // which the monitor lives.
        std::promise<void> answered, gone;
    } service;
    auto answered = service.answered.get_future();
    auto gone = service.gone.get_future();
    {
        // The interval is the longest allowed. A monitor that slept it out would miss the 3 s
        // limit at the end of the test.
        auto monitor = service.start_monitor("127.0.0.1", 5000);
        ASSERT_TRUE(monitor) << monitor.error();
        ASSERT_EQ(answered.wait_for(10s), std::future_status::ready);
        // The thread stores after the echo; wait for that under the lock.
        // A loaded machine can hold the thread off for long; bound the wait by time, not by turns.
        for (const auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
            {
                std::lock_guard guard(monitor->results()->lock);
                if (monitor->results()->metrics.pingMs) break;
            }
            std::this_thread::sleep_for(1ms);
        }
        // Declared after the monitor, so it unlocks before the monitor is destroyed at the end of
        // the block.
        std::lock_guard guard(monitor->results()->lock);
        EXPECT_EQ(monitor->results()->metrics, (NetworkMetrics{true, 3.0f, std::nullopt, std::nullopt, "127.0.0.1", false}));
    }
    // Its 5 s wait is cut short by the stop message.
    EXPECT_EQ(gone.wait_for(3s), std::future_status::ready);
}

// Sends go through the real command handler onto one lasting state, so a test can see what a later
// status command does to the monitor an earlier one started.
class PingRule : public ::testing::Test {
protected:
    PingRule() { context.net = &net; }
    void send(const StatusPanelSettings& s) { apply_overlay_command(state, command::SetStatus{s}, context); }
    // Only the loss row is asked for, so clearing showLoss is enough to leave no row that wants a
    // monitor.
    static StatusPanelSettings wanted() {
        StatusPanelSettings s;
        s.enabled = true;
        s.showLoss = true;
        s.pingHost = "127.0.0.1";
        return s;
    }
    // Declared before the state that holds the monitor, so it is destroyed after it.
    testing::FakeNetService net;
    CommandContext context;
    OverlayState state;
};

TEST_F(PingRule, KeepsTheMonitorForTheSameTrimmedHostAndInterval) {
    send(wanted());
    ASSERT_EQ(net.started.size(), 1u);
    EXPECT_EQ(net.started[0].interval_ms, 1000u);
    auto s = wanted();
    // Neither the text size nor a second row that wants figures bears on what the monitor does, so
    // it has to be kept.
    s.textSize = 20;
    s.showPing = true;
    send(s);
    s.pingHost = " 127.0.0.1 \t";
    send(s);
    s.showLoss = false;  // ping still shown
    send(s);
    EXPECT_EQ(net.started.size(), 1u);
    EXPECT_FALSE(net.started[0].stopped());
}

TEST_F(PingRule, RestartsOnANewHostOrIntervalAndStopsWhenNotWanted) {
    send(wanted());
    state.status.network = NetworkMetrics{true, 5.0f};
    state.metrics_dirty = false;
    const struct {
        const char* name;
        std::function<void(StatusPanelSettings&)> change;
        std::optional<std::uint32_t> started_interval;  // none: no monitor after it
    } cases[] = {
        {"interval 1000 -> 1200", [](StatusPanelSettings& s) { s.pingIntervalMs = 1200; }, 1200},
        {"interval 100 runs every 500 ms", [](StatusPanelSettings& s) { s.pingIntervalMs = 100; }, 500},
        {"another host", [](StatusPanelSettings& s) { s.pingHost = "::1"; }, 1000},
        {"no row wants it", [](StatusPanelSettings& s) { s.showLoss = false; }, std::nullopt},
        {"panel off", [](StatusPanelSettings& s) { s.enabled = false; }, std::nullopt},
    };
    for (const auto& c : cases) {
        // Brings back the base monitor, which the case before may have replaced or ended.
        send(wanted());
        // Planted figures and a cleared flag, so that the checks below can see the change drop the
        // old figures and ask for a new report.
        state.status.network = NetworkMetrics{true, 5.0f};
        state.metrics_dirty = false;
        // Leaves only the record of the running monitor. After the change the front is then the
        // old monitor and the back the new one, if one was started.
        net.started.erase(net.started.begin(), net.started.end() - 1);
        auto s = wanted();
        c.change(s);
        send(s);
        EXPECT_TRUE(net.started.front().stopped()) << c.name << ": the old monitor is told to stop";
        EXPECT_FALSE(state.status.network) << c.name;
        EXPECT_TRUE(state.metrics_dirty) << c.name;
        EXPECT_EQ(state.net_monitor.has_value(), c.started_interval.has_value()) << c.name;
        if (c.started_interval) {
            ASSERT_EQ(net.started.size(), 2u) << c.name;
            EXPECT_EQ(net.started.back().interval_ms, *c.started_interval) << c.name;
        }
    }
}

// A failed start leaves no monitor in the state, so sending the same settings again is a new try
// and not an unchanged request.
TEST_F(PingRule, AMonitorThatCannotStartIsLoggedAndTriedAgainNextTime) {
    system::testing::LogCapture log("pexlor_overlay");
    net.fail = true;
    send(wanted());
    EXPECT_FALSE(state.net_monitor);
    // The whole text is compared, so one failed start must log exactly one line.
    EXPECT_EQ(log.text(),
              "warning could not start the network monitor: CreateThread: Not enough memory resources (os error 8)\n");
    net.fail = false;
    send(wanted());
    EXPECT_TRUE(state.net_monitor);
}

}  // namespace
}  // namespace net_monitor_test
}  // namespace pexlor::overlay
