// pexlor-apo-probe text            audio section (JSON) on stdin -> pexlor.txt bytes
// pexlor-apo-probe apply FOLDER    the same text written into FOLDER, include block added
// pexlor-apo-probe remove FOLDER   include block taken out, pexlor.txt disarmed
// pexlor-apo-probe detect          what detection finds (Windows build)
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "core/json/reader.hpp"
#include "core/store/audio_settings_value.hpp"
#include "desktop/audio/apo_config_text.hpp"
#include "desktop/audio/apo_detection.hpp"
#include "desktop/audio/apo_files.hpp"

namespace {

using namespace pexlor;

// Returns the exit code, so that a caller can report and leave main in one statement.
int fail(const std::string& message) {
    std::cerr << message << '\n';
    return 1;
}

// Parses the JSON, reads the audio settings from it and generates the text; the first step that
// fails supplies the error and the later ones are skipped.
std::expected<std::string, std::string> text_from_stdin() {
    const std::string input{std::istreambuf_iterator<char>(std::cin), {}};
    auto value = core::json::parse_value(input);
    if (!value) return std::unexpected(value.error());
    auto audio = core::audio_settings_from_value(*value);
    if (!audio) return std::unexpected(audio.error());
    return desktop::audio::generate_apo_config(*audio);
}

int usage() { return fail("usage: pexlor-apo-probe text | apply FOLDER | remove FOLDER | detect"); }

}  // namespace

// A known mode with the wrong number of arguments falls through to the usage text and exit code 1,
// for example "apply" without FOLDER.
int main(int argc, char** argv) {
#ifdef _WIN32
    // The bytes as generated: no CR before each LF.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    if (argc < 2) return usage();
    const std::string_view mode = argv[1];
    const auto ports = desktop::audio::system_apo_ports();
    if (mode == "text" && argc == 2) {
        auto text = text_from_stdin();
        if (!text) return fail(text.error());
        std::fwrite(text->data(), 1, text->size(), stdout);
        return 0;
    }
    if ((mode == "apply" || mode == "remove") && argc == 3) {
        // FOLDER takes the place of a detected configuration path, so apply and remove run no
        // detection.
        const auto paths = *desktop::audio::apo_paths(desktop::ApoStatus{.configPath = std::string(argv[2])});
        auto& files = *ports.files;
        // Handled before stdin is read, so remove needs no input.
        if (mode == "remove") {
            auto removed = desktop::audio::remove_include(files, paths);
            return removed ? 0 : fail(removed.error());
        }
        // The whole text is ready before the first write is asked for, so bad input leaves the
        // files in FOLDER as they were.
        auto text = text_from_stdin();
        if (!text) return fail(text.error());
        // The included file is written before the include block, and a failed write skips the
        // block, so no new include is added for a text that was not written.
        auto written = desktop::audio::write_own_config(files, paths, *text);
        if (written) written = desktop::audio::ensure_include(files, paths);
        return written ? 0 : fail(written.error());
    }
    if (mode == "detect" && argc == 2) {
#ifdef _WIN32
        const auto status = desktop::audio::detect_apo(ports);
        std::cout << desktop::audio_status_json({}, status)["apo"].dump() << '\n';
        return 0;
#else
        return fail("detect needs the Windows build");
#endif
    }
    return usage();
}
