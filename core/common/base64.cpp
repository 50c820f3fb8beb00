#include "core/common/base64.hpp"

#include <array>

namespace pexlor::core {
namespace {

constexpr std::string_view kStandard = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrlSafe = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::uint8_t kInvalid = 0xFF;

constexpr std::array<std::uint8_t, 256> reverse_table(std::string_view alphabet) {
    std::array<std::uint8_t, 256> table{};
    table.fill(kInvalid);
    for (std::size_t i = 0; i < alphabet.size(); ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
    return table;
}

constexpr auto kStandardReverse = reverse_table(kStandard);
constexpr auto kUrlSafeReverse = reverse_table(kUrlSafe);

std::string encode(std::span<const std::uint8_t> bytes, std::string_view alphabet, bool pad) {
    // Written through a pointer into a string sized once: appending a
    // character at a time made whole-canvas GIF frames slow to encode.
    const std::size_t rest = bytes.size() % 3;
    const std::size_t length = bytes.size() / 3 * 4 + (rest == 0 ? 0 : pad ? 4 : rest + 1);
    std::string out(length, '=');
    char* to = out.data();
    const std::uint8_t* from = bytes.data();
    const char* const symbols = alphabet.data();
    for (std::size_t i = bytes.size() / 3; i > 0; --i, from += 3, to += 4) {
        const std::uint32_t n = (std::uint32_t{from[0]} << 16) | (std::uint32_t{from[1]} << 8) | from[2];
        to[0] = symbols[(n >> 18) & 63];
        to[1] = symbols[(n >> 12) & 63];
        to[2] = symbols[(n >> 6) & 63];
        to[3] = symbols[n & 63];
    }
    if (rest != 0) {
        const std::uint32_t n = (std::uint32_t{from[0]} << 16) | (rest == 2 ? std::uint32_t{from[1]} << 8 : 0);
        to[0] = symbols[(n >> 18) & 63];
        to[1] = symbols[(n >> 12) & 63];
        if (rest == 2) to[2] = symbols[(n >> 6) & 63];
    }
    return out;
}

// Decodes unpadded symbols; `text.size() % 4` must not be 1.
std::optional<std::vector<std::uint8_t>> decode_symbols(std::string_view text, const std::array<std::uint8_t, 256>& table) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3 + 2);
    const auto at = [&](std::size_t i) { return table[static_cast<unsigned char>(text[i])]; };
    std::size_t i = 0;
    for (; i + 4 <= text.size(); i += 4) {
        const std::uint32_t a = at(i), b = at(i + 1), c = at(i + 2), d = at(i + 3);
        if (((a | b | c | d) & 0xC0) != 0) return std::nullopt;  // valid symbols are below 64
        const std::uint32_t n = (a << 18) | (b << 12) | (c << 6) | d;
        out.push_back(static_cast<std::uint8_t>(n >> 16));
        out.push_back(static_cast<std::uint8_t>(n >> 8));
        out.push_back(static_cast<std::uint8_t>(n));
    }
    const std::size_t rest = text.size() - i;
    if (rest == 2) {
        const std::uint32_t a = at(i), b = at(i + 1);
        if (((a | b) & 0xC0) != 0 || (b & 0x0F) != 0) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>((a << 2) | (b >> 4)));
    } else if (rest == 3) {
        const std::uint32_t a = at(i), b = at(i + 1), c = at(i + 2);
        if (((a | b | c) & 0xC0) != 0 || (c & 0x03) != 0) return std::nullopt;
        const std::uint32_t n = (a << 18) | (b << 12) | (c << 6);
        out.push_back(static_cast<std::uint8_t>(n >> 16));
        out.push_back(static_cast<std::uint8_t>(n >> 8));
    } else if (rest == 1) {
        return std::nullopt;
    }
    return out;
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) { return encode(bytes, kStandard, true); }

std::string base64url_encode(std::span<const std::uint8_t> bytes) { return encode(bytes, kUrlSafe, false); }

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    // Any other '=' is outside the alphabet and refused below.
    return decode_symbols(text.substr(0, text.size() - padding), kStandardReverse);
}

std::optional<std::vector<std::uint8_t>> base64url_decode(std::string_view text) {
    return decode_symbols(text, kUrlSafeReverse);
}

}  // namespace pexlor::core
