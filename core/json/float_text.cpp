/*
 * Prints a double by taking the shortest round-trip digits from std::to_chars and laying them out
 * again. The scientific text is split into sign, bare digits and exponent, and the exponent then
 * decides between the positional and the exponent form. float_text is append_float on an empty
 * string.
 */
#include "core/json/float_text.hpp"

#include <charconv>
#include <cstdlib>

namespace pexlor::core::json {

void append_float(std::string& out, double value) {
    // Shortest round-trip digits in scientific form, e.g. "-1.5e+20", "5e-324".
    char buffer[40];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));

    if (text.front() == '-') {
        out.push_back('-');
        text.remove_prefix(1);
    }
    const auto e_at = text.find('e');
    char digits[24];
    std::size_t digit_count = 0;
    for (const char c : text.substr(0, e_at))
        if (c != '.') digits[digit_count++] = c;
    int exponent = 0;
    const auto exponent_text = text.substr(e_at + 1);
    // std::from_chars accepts no leading plus sign, so that is stepped over; a minus is parsed.
    std::from_chars(exponent_text.data() + (exponent_text.front() == '+' ? 1 : 0),
                    exponent_text.data() + exponent_text.size(), exponent);

    const std::string_view all(digits, digit_count);
    if (exponent >= -5 && exponent <= 15) {
        if (exponent >= 0) {
            const auto integer_digits = static_cast<std::size_t>(exponent) + 1;
            // 100.0 arrives as 1e+02: one digit for three integer places, so two zeros and .0 are
            // added. 1234.5 has five digits for four places and is split into 1234 and 5.
            if (digit_count <= integer_digits) {
                out.append(all);
                out.append(integer_digits - digit_count, '0');
                out.append(".0");
            } else {
                out.append(all.substr(0, integer_digits));
                out.push_back('.');
                out.append(all.substr(integer_digits));
            }
        } else {
            out.append("0.");
            // 1.2e-04 gives three zeros after the point, then 12: 0.00012.
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out.append(all);
        }
        return;
    }
    out.push_back(all.front());
    if (digit_count > 1) {
        out.push_back('.');
        out.append(all.substr(1));
    }
    out.push_back('e');
    char exponent_buffer[8];
    const auto exponent_end = std::to_chars(exponent_buffer, exponent_buffer + sizeof exponent_buffer, exponent).ptr;
    out.append(exponent_buffer, exponent_end);
}

std::string float_text(double value) {
    std::string out;
    append_float(out, value);
    return out;
}

}  // namespace pexlor::core::json
