#pragma once
// The lower limit the figures use: NaN also gives the limit.

namespace pexlor::core {

// v unless v is below m or NaN.
constexpr double at_least(double v, double m) { return v >= m ? v : m; }

}  // namespace pexlor::core
