#pragma once
// The generated table behind to_lower_full; sorted by `from`.
#include <cstddef>

namespace pexlor::core::detail {

struct LowerCaseEntry {
    char32_t from;
    char32_t to[3];  // unused places are 0
};

extern const LowerCaseEntry kLowerCaseTable[];
extern const std::size_t kLowerCaseTableSize;

}  // namespace pexlor::core::detail
