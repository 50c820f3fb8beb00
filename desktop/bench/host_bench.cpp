// The settings host's paths: framing a large state as an event, and a
// command's round trip over loopback (a small answer, and the state of a
// library holding a 200-frame 256 x 256 animation), beside the per-character
// scan the frames were built with before. And a slider through the whole
// program: settings_update from a page (cpp-httplib's client) with its event
// stream open, through the host, the main thread's task loop, the dispatcher
// and the Shell, with the 24 built-ins and with the 200-crosshair library of
// tools/library_fixture; beside each its floor, a bare loopback server
// (cpp-httplib's) answering a reply of the same size. One step, and a drag of
// 60 steps until its last value is stored and its state:changed has arrived
// (desktop/bench/slider_harness.hpp; slider_figures prints the same
// under Wine).
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <string>
#include <vector>

#include "desktop/host/event_stream.hpp"
#include "desktop/host/loopback_host.hpp"
#include "desktop/bench/slider_harness.hpp"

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

using slider::Program;

Program& program(bool large) {
    if (large) {
        static Program with_library(slider::library_at(PEXLOR_LIBRARY_FIXTURE));
        return with_library;
    }
    static Program with_builtins(slider::builtins_24());
    return with_builtins;
}

// Ours and the floor in turn each iteration; the iteration's time is the
// two together, the counters each one's median.
void side_by_side(benchmark::State& state, bool large, int steps, bool to_event) {
    Program& ours = program(large);
    if (!ours.ready()) return state.SkipWithError("the program did not start");
    const auto reply = ours.step(0.5);
    if (!reply) return state.SkipWithError("settings_update failed");
    slider::FloorServer floor(*reply);
    std::uint64_t counter = 0;
    std::vector<double> ours_ms, floor_ms;
    for (auto _ : state) {
        const auto round = slider::run_round(ours, floor, steps, to_event, counter);
        if (!round) return state.SkipWithError("a round failed");
        ours_ms.push_back(round->ours_ms);
        floor_ms.push_back(round->floor_ms);
    }
    state.counters["ours_ms"] = slider::median(ours_ms);
    state.counters["floor_ms"] = slider::median(floor_ms);
    state.counters["ratio"] = slider::median(ours_ms) / slider::median(floor_ms);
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
