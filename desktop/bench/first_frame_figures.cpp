// first_frame_figures: a library of 40 crosshairs of 256 x 256 (about 14 MB
// of profile text) through the whole program, and one slider step after a
// page opens its window: the first state:changed on its new stream beside a
// later one with the same change, in ms (from the step's request to the
// frame's arrival) and bytes. "unnamed" is a stream whose page does not name
// itself, which cannot start from what state_get gave it: every profile in
// full, as every first frame was before. Medians of a few windows.
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/common/base64.hpp"
#include "desktop/bench/slider_harness.hpp"

namespace {

using namespace pexlor;
using namespace pexlor::desktop;

constexpr std::uint32_t kSide = 256;
constexpr int kCrosshairs = 40;
constexpr int kWindows = 5;

core::StoreData library_40() {
    std::mt19937 random(40);
    std::vector<core::Profile> profiles;
    for (int i = 0; i < kCrosshairs; ++i) {
        std::vector<std::uint8_t> rgba(std::size_t{kSide} * kSide * 4);
        for (auto& byte : rgba) byte = static_cast<std::uint8_t>(random());
        core::Profile profile;
        profile.id = "figure-" + std::to_string(i);
        profile.name = "Crosshair " + std::to_string(i + 1);
        profile.width = profile.height = kSide;
        profile.pixels = core::base64_encode(rgba);
        profiles.push_back(std::move(profile));
    }
    core::StoreData data;
    data.profiles = core::ProfileList(std::move(profiles));
    data.settings.activeProfileId = "figure-0";
    data.defaultsVersion = 2;
    return data;
}

struct Step {
    double ms = 0;
    std::size_t bytes = 0;
};

// One slider step until its frame has arrived on `stream`.
std::optional<Step> step_to(slider::Program& program, slider::TailReader& stream, double value) {
    stream.clear();
    const auto start = slider::Clock::now();
    if (!program.step(value)) return std::nullopt;
    if (!stream.wait_for("\"thickness\":" + nlohmann::json(value).dump())) return std::nullopt;
    return Step{slider::ms_since(start), stream.bytes()};
}

struct Window {
    Step first, later;
};

// A window opened anew: its stream, its state_get, then two steps.
std::optional<Window> open_window(slider::Program& program, const std::string& page, std::uint64_t& counter) {
    slider::TailReader stream;
    httplib::Headers headers{{"Cookie", program.headers().find("Cookie")->second}};
    stream.start(program.port(), headers, page.empty() ? "/_pexlor/events" : "/_pexlor/events?page=" + page);
    // The host's first comment: the stream is open.
    if (!stream.wait_for(":")) return std::nullopt;
    const std::string named = page.empty() ? "" : R"(,"page":")" + page + "\"";
    if (!program.invoke(R"({"command":"state_get")" + named + "}")) return std::nullopt;
    Window window;
    const auto first = step_to(program, stream, slider::next_value(counter));
    const auto later = first ? step_to(program, stream, slider::next_value(counter)) : std::nullopt;
    if (!later) return std::nullopt;
    return Window{*first, *later};
}

}  // namespace

int main() {
    slider::Program program(library_40());
    if (!program.ready()) {
        std::fprintf(stderr, "the program did not start\n");
        return 1;
    }
    std::printf("%d crosshairs of %u x %u, one slider step after the window opens; medians of %d windows\n",
                kCrosshairs, kSide, kSide, kWindows);
    std::printf("%-10s %12s %14s %12s %14s %10s\n", "page", "first ms", "first bytes", "later ms", "later bytes",
                "first/later");
    std::uint64_t counter = 0;
    int window_number = 0;
    for (const bool named : {true, false}) {
        std::vector<double> first_ms, later_ms, first_bytes, later_bytes;
        for (int i = 0; i < kWindows; ++i) {
            const auto window =
                open_window(program, named ? "figures-" + std::to_string(++window_number) : std::string(), counter);
            if (!window) {
                std::fprintf(stderr, "a window's steps failed\n");
                return 1;
            }
            first_ms.push_back(window->first.ms);
            later_ms.push_back(window->later.ms);
            first_bytes.push_back(static_cast<double>(window->first.bytes));
            later_bytes.push_back(static_cast<double>(window->later.bytes));
        }
        const double first = slider::median(first_ms), later = slider::median(later_ms);
        std::printf("%-10s %12.2f %14.0f %12.2f %14.0f %10.2f\n", named ? "named" : "unnamed", first,
                    slider::median(first_bytes), later, slider::median(later_bytes), first / later);
    }
    return 0;
}
