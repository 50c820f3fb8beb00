#pragma once
// Numbers for the fixtures the page reads: whole ones without a fraction, as
// the page's markup and scripts write them.
#include <cmath>
#include <cstdint>

#include <nlohmann/json.hpp>

namespace pexlor::tools {

inline nlohmann::json json_number(double value) {
    if (value == std::floor(value)) return static_cast<std::int64_t>(value);
    return value;
}

}  // namespace pexlor::tools
