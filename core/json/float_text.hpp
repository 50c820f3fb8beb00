#pragma once
// The one text form of a 64-bit float in the store text and in read errors:
// the shortest digits that read back to the same value, positional for
// decimal exponents -5..15 (always with a fraction: 100.0, 0.00001),
// otherwise digits, "e" and the bare exponent (1e16, 1.5e20, 1e-6).
#include <string>

namespace pexlor::core::json {

// Appends the form above; zero is 0.0, negative zero -0.0. The value must be
// finite (callers write null or a substitute for NaN and infinities).
void append_float(std::string& out, double value);

std::string float_text(double value);

}  // namespace pexlor::core::json
