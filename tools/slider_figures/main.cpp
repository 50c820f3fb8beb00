// slider_figures [STORE_FILE] [ROUNDS] — a slider step and a 60-step drag
// through the whole program beside a bare loopback server answering a reply
// of the same size, in turn in one run; with the 24 built-ins, then with the
// library in STORE_FILE when one is given. Prints medians; checks nothing.
// The Windows build runs it under Wine, where no benchmark library is built.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "desktop/bench/slider_harness.hpp"

namespace {

using namespace pexlor::desktop;

bool print_library(const char* label, pexlor::core::StoreData data, int rounds) {
    slider::Program ours(std::move(data));
    if (!ours.ready()) {
        std::fprintf(stderr, "%s: the program did not start\n", label);
        return false;
    }
    const auto reply = ours.step(0.5);
    if (!reply) return false;
    slider::FloorServer floor(*reply);
    std::uint64_t counter = 0;
    const struct {
        const char* what;
        int steps;
        bool to_event;
        int rounds;
    } paths[] = {{"settings_update, one step", 1, false, rounds * 20}, {"60-step drag to its event", 60, true, rounds}};
    for (const auto& path : paths) {
        std::vector<double> ours_ms, floor_ms;
        for (int i = 0; i < path.rounds; ++i) {
            const auto round = slider::run_round(ours, floor, path.steps, path.to_event, counter);
            if (!round) return false;
            ours_ms.push_back(round->ours_ms);
            floor_ms.push_back(round->floor_ms);
        }
        const double a = slider::median(ours_ms), b = slider::median(floor_ms);
        std::printf("%-14s %-28s ours %8.3f ms   floor %8.3f ms   ratio %5.2f   (%d rounds, reply %zu bytes)\n",
                    label, path.what, a, b, a / b, path.rounds, reply->size());
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
    bool ok = print_library("24 built-ins", slider::builtins_24(), rounds);
    if (argc > 1) {
        auto data = slider::library_at(argv[1]);
        if (data.profiles.empty()) {
            std::fprintf(stderr, "%s: no library read\n", argv[1]);
            return 1;
        }
        ok = print_library("the library", std::move(data), rounds) && ok;
    }
    return ok ? 0 : 1;
}
