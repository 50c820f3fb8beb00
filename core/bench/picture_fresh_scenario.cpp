// decode_gif and decode_image_512 against stb_image, each decode in a
// process of its own, as a user's one import meets it: the heap starts
// empty, so every large block is new pages. The benchmark's "fresh" heap
// only imitates that inside one process.
//
//   core_picture_fresh_scenario [runs]   (default 7)
//   core_picture_fresh_scenario write <folder>   (the pictures only, to time
//       `decode <ours|stb> <file>` with an outside tool)
//
// Writes the benchmark's PNG and GIF to a temporary folder, then runs
// itself as `decode <ours|stb|stb+base64> <file>` for each, ours and stb's in turn,
// and prints each decode's time, the child's CPU time and peak memory, and
// the median of ours / stb's pair by pair.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/bench/bench_pictures.hpp"
#include "core/bench/stb_reference.hpp"
#include "core/gif/gif_decode.hpp"
#include "core/picture/image_decode.hpp"

namespace pexlor::core {
namespace {

namespace fs = std::filesystem;

int decode_once(const std::string& which, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    const bool gif = is_gif(bytes), ours = which == "ours";
    const auto start = std::chrono::steady_clock::now();
    bool ok = false;
    if (gif && which == "stb+base64") ok = bench::stb_decode_gif_base64(bytes) == 200;
    else if (gif) ok = ours ? decode_gif(bytes).has_value() : bench::stb_decode_gif(bytes) == 200;
    else ok = ours ? decode_image_512(bytes).has_value() : bench::stb_decode_512(bytes) == 512;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.3f\n", ms);
    return ok ? 0 : 1;
}

struct Run {
    double decode_ms = 0, cpu_ms = 0, peak_mib = 0;
};

Run run_child(const std::string& self, const std::string& which, const std::string& path) {
    int out[2];
    if (pipe(out) != 0) std::exit(2);
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execl(self.c_str(), self.c_str(), "decode", which.c_str(), path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    char text[64] = {};
    const ssize_t got = read(out[0], text, sizeof text - 1);
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (got <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s %s failed\n", which.c_str(), path.c_str());
        std::exit(1);
    }
    const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
    return {std::strtod(text, nullptr), ms(usage.ru_utime) + ms(usage.ru_stime), static_cast<double>(usage.ru_maxrss) / 1024.0};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void compare(const std::string& self, const std::string& name, const std::string& path, int runs, const std::string& anchor = "stb") {
    std::vector<double> ours_ms, stb_ms, ratio, ours_cpu, stb_cpu, ours_peak, stb_peak;
    run_child(self, "ours", path);  // warm-up: the file and the program in the page cache
    for (int i = 0; i < runs; ++i) {
        const Run ours = run_child(self, "ours", path), stb = run_child(self, anchor, path);
        ours_ms.push_back(ours.decode_ms), stb_ms.push_back(stb.decode_ms), ratio.push_back(ours.decode_ms / stb.decode_ms);
        ours_cpu.push_back(ours.cpu_ms), stb_cpu.push_back(stb.cpu_ms);
        ours_peak.push_back(ours.peak_mib), stb_peak.push_back(stb.peak_mib);
    }
    std::printf("%-28s decode ours %8.1f ms  %s %8.1f ms  ratio %.3f (min %.3f, max %.3f) | process CPU %.0f / %.0f ms | peak %.0f / %.0f MiB\n",
                name.c_str(), median(ours_ms), anchor.c_str(), median(stb_ms), median(ratio), *std::min_element(ratio.begin(), ratio.end()),
                *std::max_element(ratio.begin(), ratio.end()), median(ours_cpu), median(stb_cpu), median(ours_peak), median(stb_peak));
}

}  // namespace
}  // namespace pexlor::core

int main(int argc, char** argv) {
    using namespace pexlor::core;
    if (argc == 4 && std::string(argv[1]) == "decode") return decode_once(argv[2], argv[3]);
    const bool write_only = argc == 3 && std::string(argv[1]) == "write";
    const int runs = argc > 1 && !write_only ? std::max(1, std::atoi(argv[1])) : 7;
    const std::string self = fs::read_symlink("/proc/self/exe");
    const fs::path folder = write_only ? fs::path(argv[2]) : fs::temp_directory_path() / ("picture_fresh_" + std::to_string(getpid()));
    fs::create_directories(folder);
    const auto write = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return (folder / name).string();
    };
    const std::string png = write("large.png", bench::large_png()), gif = write("animated.gif", bench::animated_gif()),
                      sprite = write("sprite.gif", bench::sprite_gif());
    if (write_only) return 0;
    std::printf("each decode in a new process, %d runs, medians\n", runs);
    compare(self, "PNG 6000x4000 -> 512", png, runs);
    compare(self, "GIF 256^2 whole-screen x200", gif, runs);
    compare(self, "GIF ring sprite x200", sprite, runs);
    // decode_gif's output is Base64 text, a third larger than stb's canvases.
    compare(self, "GIF 256^2 whole-screen x200", gif, runs, "stb+base64");
    compare(self, "GIF ring sprite x200", sprite, runs, "stb+base64");
    fs::remove_all(folder);
    return 0;
}
