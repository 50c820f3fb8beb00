/*
 * Replaces the store's clock, counter and environment with values a test controls, and gives file
 * tests a folder of their own that disappears with its object. The text helpers go through the
 * same platform functions as the store and turn their errors into something a test shows.
 */
#pragma once
// Fixed ports and a scratch folder for the store's tests.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>

#include "core/store/platform_files.hpp"
#include "core/store/store_ports.hpp"

namespace pexlor::core::testing {

struct FixedPorts {
    std::uint64_t clock = 1700000000000;
    std::uint64_t counter = 0;
    std::optional<std::string> appdata;

    // The lambdas hold this, so the object must outlive the ports and stay in place. Ports from
    // several calls share one counter, which hands out 0 first.
    StorePorts ports() {
        return StorePorts{
            [this] { return clock; },
            [this] { return counter++; },
            [this] { return appdata; },
        };
    }
};

inline std::string utf8(const std::filesystem::path& path) {
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A fresh folder under the system's temporary folder, removed afterwards.
class ScratchFolder {
public:
    ScratchFolder() {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() / ("pexlor-store-test-" + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    // A copy would delete the folder while the other object still uses it.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder() {
        // With an error code remove_all reports failures without throwing, which in a destructor
        // would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& path() const { return path_; }
    std::string text() const { return utf8(path_); }
    std::string file(const std::string& name) const { return utf8(path_ / name); }

private:
    std::filesystem::path path_;
};

// A failed read comes back as text, so the comparison in the test fails and shows the reason.
inline std::string read_text(const std::string& path) {
    auto bytes = platform::read_file(path);
    return bytes ? *bytes : std::string("<unreadable: ") + bytes.error().message + ">";
}

// Throws, so that a test does not go on without its input file.
inline void write_text(const std::string& path, const std::string& text) {
    auto written = platform::replace_file(path, text);
    if (!written) throw std::runtime_error(written.error().message);
}

}  // namespace pexlor::core::testing
