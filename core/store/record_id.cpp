/*
 * Builds record ids from two clock readings and a counter, all taken through the ports.
 */
#include "core/store/record_id.hpp"

#include <algorithm>

namespace pexlor::core {

std::uint64_t now_ms(const StorePorts& ports) { return ports.clock_ms(); }

std::string to_base36(std::uint64_t value) {
    constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string out;
    // Runs at least once, so 0 gives "0". Digits come out lowest first: 1000 pushes "s" (28), then
    // "r" (27), and reverses to "rs".
    do {
        out.push_back(digits[value % 36]);
        value /= 36;
    } while (value != 0);
    std::reverse(out.begin(), out.end());
    return out;
}

std::string new_id(const StorePorts& ports) {
    const std::string prefix = to_base36(now_ms(ports));
    const std::uint64_t t2 = now_ms(ports);
    const std::uint64_t c = ports.take_counter();
    std::uint64_t x = t2 ^ 0x9E3779B97F4A7C15ULL ^ (c << 32);
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    x *= 0x2545F4914F6CDD1DULL;
    // Keeps the suffix to eight digits at most; smaller values are not padded.
    x %= 2821109907456ULL;  // 36^8
    return prefix + "-" + to_base36(x);
}

}  // namespace pexlor::core
