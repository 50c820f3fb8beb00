#pragma once
// What the store takes from the system: the wall clock, the process-wide id
// counter and the APPDATA variable. Tests give fixed ones so ids, times and
// paths are exact.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace pexlor::core {

struct StorePorts {
    // Whole milliseconds since 1970-01-01 UTC; 0 for a clock set earlier.
    std::function<std::uint64_t()> clock_ms;
    // The id counter's value, raised by one in the same atomic step.
    std::function<std::uint64_t()> take_counter;
    // APPDATA as UTF-8; none when unset or not valid Unicode.
    std::function<std::optional<std::string>()> appdata;
};

// The real clock, the one counter of the process and the real environment.
const StorePorts& system_store_ports();

}  // namespace pexlor::core
