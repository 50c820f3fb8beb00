// pexlor-capture-probe SECONDS: the audio status JSON as capture stood just
// before the stop, then "frames=N stop_ms=M".
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/capture_probe/capture_probe.hpp"

int main(int argc, char** argv) {
    char* end = nullptr;
    const double seconds = argc == 2 ? std::strtod(argv[1], &end) : -1.0;
    // The count is tested first, so argv[1] and end are read only when there is an argument. The
    // negated range also turns away NaN, and the *end test a trailing unit, as in "5s".
    if (argc != 2 || end == argv[1] || *end != '\0' || !(seconds >= 0.0 && seconds <= 3600.0)) {
        std::fputs("usage: pexlor-capture-probe SECONDS\n", stderr);
        return 2;
    }
    // Fractions are cut to whole milliseconds: 1.5 gives 1500, 0.0005 gives 0.
    const auto probe = pexlor::tools::run_capture_probe(std::chrono::milliseconds(static_cast<long long>(seconds * 1000.0)));
    if (!probe) {
        std::fprintf(stderr, "could not start the capture thread: %s\n", probe.error().c_str());
        return 1;
    }
    const std::string status = pexlor::desktop::audio_status_json(probe->status, {}).dump();
    std::printf("%s\nframes=%llu stop_ms=%lld\n", status.c_str(), static_cast<unsigned long long>(probe->frames),
                static_cast<long long>(probe->stop_time.count()));
    // A failed flush becomes exit code 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}
