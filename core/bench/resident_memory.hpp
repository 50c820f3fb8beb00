#pragma once
// The process's resident memory as Linux reports it, for the benches that
// print a peak beside a file's size.
#include <fstream>
#include <string>

namespace pexlor::bench {

// A `/proc/self/status` field in KiB ("VmRSS:", "VmHWM:"); -1 when missing.
inline long status_kib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    return -1;
}

// Resets the resident peak (VmHWM), so each measure sees only its own.
inline void reset_resident_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace pexlor::bench
