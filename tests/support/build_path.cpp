/*
 * Locates files from the running executable's own path, not the working directory, so a test finds
 * them wherever it is started.
 */
#include "tests/support/build_path.hpp"

#include <fstream>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace pexlor::testing {

std::string executable_folder() {
    std::string path;
#ifdef _WIN32
    wchar_t wide[32768];
    const DWORD length = GetModuleFileNameW(nullptr, wide, static_cast<DWORD>(std::size(wide)));
    // This first call only measures: with no output buffer it returns the bytes needed. The
    // explicit length leaves out the terminator.
    const int bytes = WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    path.resize(static_cast<std::size_t>(bytes));
    WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(length), path.data(), bytes, nullptr, nullptr);
    for (char& c : path)
        if (c == '\\') c = '/';
#else
    char buffer[4096];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length > 0) path.assign(buffer, static_cast<std::size_t>(length));
#endif
    return path.substr(0, path.rfind('/'));
}

std::string build_path(std::string_view relative) { return executable_folder() + "/" + std::string(relative); }

std::optional<std::string> read_build_file(std::string_view relative) {
    std::ifstream file(build_path(relative), std::ios::binary);
    if (!file.is_open()) return std::nullopt;
    std::ostringstream text;
    // An empty file sets the fail state on text alone, so the result is an empty string, not none.
    text << file.rdbuf();
    return text.str();
}

}  // namespace pexlor::testing
