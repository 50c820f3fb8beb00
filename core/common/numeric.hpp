#pragma once
// Rounding and float-to-integer conversion as the whole program uses them.
// A C++ cast of an out-of-range double is undefined behaviour, so every
// conversion from a double goes through saturate_cast.
#include <cmath>
#include <concepts>
#include <limits>

namespace pexlor::core {

// Nearest integer, halves away from zero (2.5 -> 3, -2.5 -> -3).
inline double round_half_away(double value) { return std::round(value); }

// Truncates toward zero, saturating at T's range; NaN gives 0.
template <std::integral T>
constexpr T saturate_cast(double value) {
    using limits = std::numeric_limits<T>;
    if (std::isnan(value)) return 0;
    // Both bounds are powers of two (or zero), so they are exact as doubles.
    constexpr double low = static_cast<double>(limits::min());
    constexpr double high_exclusive = static_cast<double>(limits::max()) + (limits::digits < 53 ? 1.0 : 0.0);
    if (value <= low) return limits::min();
    if (value >= high_exclusive) return limits::max();
    return static_cast<T>(value);
}

// round_half_away, then saturate_cast.
template <std::integral T>
T round_to(double value) { return saturate_cast<T>(round_half_away(value)); }

}  // namespace pexlor::core
