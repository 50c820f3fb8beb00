// pexlor-audio-probe FILE.wav: one audio frame text per line on stdout.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "tools/audio_probe/audio_probe.hpp"

// Exit code 2 means wrong usage, 1 a file that cannot be opened, read or decoded, or output that
// failed. A sound shorter than one block prints nothing and still gives 0.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: pexlor-audio-probe FILE.wav\n", stderr);
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const auto sound = pexlor::desktop::sound::read_wave(bytes);
    if (!sound) {
        std::fprintf(stderr, "%s: %s\n", argv[1], sound.error().c_str());
        return 1;
    }
    for (const auto& line : pexlor::tools::probe_frames(*sound)) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
    }
    // Output is buffered, so a full disk may show only at this flush.
    return std::fflush(stdout) == 0 ? 0 : 1;
}
