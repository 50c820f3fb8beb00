#pragma once
// A fonts folder of its own for a test: Debian's DejaVu faces copied under
// the Windows file names the overlay looks for.
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "overlay/text/fonts.hpp"

namespace pexlor::overlay::testing {

inline const std::filesystem::path kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const std::filesystem::path kDejaVuMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// The fonts package is a setup package; without it the glyph tests cannot say anything.
#define PEXLOR_REQUIRE_DEJAVU()                                                                             \
    do {                                                                                                    \
        if (!std::filesystem::exists(::pexlor::overlay::testing::kDejaVuMono) ||                            \
            !std::filesystem::exists(::pexlor::overlay::testing::kDejaVuSans))                              \
            GTEST_FAIL() << "fonts-dejavu-core is not installed (tools/setup/packages.txt)";                \
    } while (0)

class FontFolder {
public:
    struct File {
        std::string name;
        std::filesystem::path source;  // empty: a file that is not a font
    };
    explicit FontFolder(const std::vector<File>& files) {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() / ("pexlor-fonts-" + std::to_string(random()));
        std::filesystem::create_directories(path_);
        for (const auto& file : files) {
            if (file.source.empty())
                std::ofstream(path_ / file.name) << "not a font at all";
            else
                std::filesystem::copy_file(file.source, path_ / file.name);
        }
    }
    ~FontFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    FontFolder(const FontFolder&) = delete;
    FontFolder& operator=(const FontFolder&) = delete;

    // With its separator, as the loaders take it.
    std::string text() const { return path_.string() + "/"; }

private:
    std::filesystem::path path_;
};

// The monospace face as the status font, loaded outside the process-wide slot.
inline std::unique_ptr<FontFace> dejavu_mono() {
    FontFolder folder({{"consola.ttf", kDejaVuMono}});
    return load_status_font(folder.text());
}

inline std::unique_ptr<FontFace> dejavu_sans() {
    FontFolder folder({{"segoeui.ttf", kDejaVuSans}});
    return load_bind_font(folder.text());
}

}  // namespace pexlor::overlay::testing
