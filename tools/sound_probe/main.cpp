// pexlor-sound-probe decode FILE: "format=wav|ogg|mp3 rate=R channels=C frames=N"
// (frames per channel), or the program's warning and exit code 1.
// pexlor-sound-probe play FILE VOLUME: plays the file on the process's output
// (the real one in the Windows build) and returns when it has played.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "desktop/sound/sound_player.hpp"
#include "system/log/logging.hpp"

namespace {

namespace sound = pexlor::desktop::sound;

int decode(const char* path) {
    auto source = sound::open_file_source(path);
    if (!source) {
        std::fprintf(stderr, "could not open sound file: %s\n", path);
        return 1;
    }
    auto decoder = sound::open_decoder(std::move(*source));
    if (!decoder) {
        std::fprintf(stderr, "could not decode a sound clip (%s)\n", decoder.error().c_str());
        return 1;
    }
    std::vector<float> block(4096 * std::size_t{(*decoder)->channels()});
    unsigned long long frames = 0;
    while (const std::size_t n = (*decoder)->read_frames(block)) frames += n;
    std::printf("format=%s rate=%u channels=%u frames=%llu\n", std::string(sound::format_name((*decoder)->format())).c_str(),
                static_cast<unsigned>((*decoder)->sample_rate()), static_cast<unsigned>((*decoder)->channels()), frames);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    pexlor::log::init_logging_from_environment();
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "decode" && argc == 3) return decode(argv[2]);
    if (command == "play" && argc == 4) {
        sound::process_sound_player().play_sound_file(argv[2], std::strtof(argv[3], nullptr));
        // As the program does: an audio stream still open at exit can crash it.
        sound::process_sound_player().close_output();
        return 0;
    }
    std::fputs("usage: pexlor-sound-probe decode FILE | play FILE VOLUME\n", stderr);
    return 2;
}
