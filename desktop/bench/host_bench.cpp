// The settings host's paths: framing a large state as an event, and a
// command's round trip over loopback (a small answer, and the state of a
// library holding a 200-frame 256 x 256 animation), beside the per-character
// scan the frames were built with before.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <string>

#include "desktop/host/event_stream.hpp"
#include "desktop/host/loopback_host.hpp"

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

}  // namespace
}  // namespace pexlor::desktop
