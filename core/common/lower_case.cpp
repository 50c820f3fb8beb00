/*
 * Lower-cases UTF-8 text one scalar value at a time, looking each up by binary search in the
 * sorted table; whatever the table does not list is copied byte for byte.
 */
#include "core/common/lower_case.hpp"

#include <algorithm>

#include "core/common/lower_case_table.hpp"
#include "core/common/utf8.hpp"

namespace pexlor::core {

std::string to_lower_full(std::string_view text) {
    const auto* begin = detail::kLowerCaseTable;
    const auto* end = begin + detail::kLowerCaseTableSize;
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const auto scalar = decode_utf8_at(text, pos);
        if (!scalar) {
            // A failed decode leaves pos where it was, so the step over the bad byte happens here;
            // without it the loop would not end.
            out.push_back(text[pos++]);
            continue;
        }
        const auto* found = std::lower_bound(begin, end, *scalar,
                                             [](const detail::LowerCaseEntry& e, char32_t c) { return e.from < c; });
        if (found == end || found->from != *scalar) {
            out.append(text.substr(start, pos - start));
            continue;
        }
        for (char32_t mapped : found->to)
            if (mapped != 0) append_utf8(out, mapped);
    }
    return out;
}

}  // namespace pexlor::core
