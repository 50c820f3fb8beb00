/*
 * Gives command tests a real assets folder inside a scratch folder, so files written by a command
 * can be listed and read back. AppDataAt redirects APPDATA for the whole process and puts the
 * earlier value back when it is destroyed. AssetShell ties that to a ShellFixture, so its helpers
 * and the commands under test work on the same folder.
 */
#pragma once
// The commands keep bind files under APPDATA, as the program does: a test
// points APPDATA at its scratch folder for its own lifetime.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <windows.h>
#endif

#include "desktop/tests/support/shell_fixture.hpp"

namespace pexlor::desktop::testing {

class AppDataAt {
public:
    explicit AppDataAt(const std::filesystem::path& folder) {
#ifdef _WIN32
        wchar_t buffer[32768];
        const DWORD length = GetEnvironmentVariableW(L"APPDATA", buffer, 32768);
        // A length of 32768 or more would mean the value did not fit and the buffer holds nothing
        // usable.
        if (length > 0 && length < 32768) saved_ = std::wstring(buffer, length);
        SetEnvironmentVariableW(L"APPDATA", folder.wstring().c_str());
#else
        if (const char* value = std::getenv("APPDATA")) saved_ = value;
        setenv("APPDATA", folder.c_str(), 1);
#endif
    }
    ~AppDataAt() {
#ifdef _WIN32
        // A null value removes the variable, so one that was unset before is unset again.
        SetEnvironmentVariableW(L"APPDATA", saved_ ? saved_->c_str() : nullptr);
#else
        if (saved_) setenv("APPDATA", saved_->c_str(), 1);
        else unsetenv("APPDATA");
#endif
    }
    AppDataAt(const AppDataAt&) = delete;
    AppDataAt& operator=(const AppDataAt&) = delete;

private:
#ifdef _WIN32
    std::optional<std::wstring> saved_;
#else
    std::optional<std::string> saved_;
#endif
};

// A shell whose assets folder is <scratch>/pexlor/assets.
struct AssetShell {
    explicit AssetShell(core::StoreData data = {}) : f({.data = std::move(data)}), appdata(f.folder.path()) {}

    std::filesystem::path assets() const { return f.folder.path() / "pexlor" / "assets"; }
    std::filesystem::path put_asset(const std::string& name, std::string_view bytes) {
        std::filesystem::create_directories(assets());
        const auto path = assets() / name;
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::vector<std::string> asset_names() const {
        std::vector<std::string> names;
        std::error_code ignored;
        // With the error code overload a folder that does not exist gives an empty list instead of
        // an exception.
        for (const auto& entry : std::filesystem::directory_iterator(assets(), ignored))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Declared before appdata, whose constructor needs the folder path; destruction runs the other
    // way round.
    ShellFixture f;
    AppDataAt appdata;
};

}  // namespace pexlor::desktop::testing
