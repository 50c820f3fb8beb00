#include "core/common/base64.hpp"

#include <array>
#include <bit>
#include <cstring>

#include <immintrin.h>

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

// Two symbols for every 12-bit group, first symbol in the low byte, so a
// 3-byte group is two lookups and four symbols are one 64-bit store.
static_assert(std::endian::native == std::endian::little);
using PairTable = std::array<std::uint16_t, 4096>;
constexpr PairTable pair_table(std::string_view alphabet) {
    PairTable table{};
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<std::uint16_t>(static_cast<unsigned char>(alphabet[i >> 6]) |
                                              static_cast<unsigned char>(alphabet[i & 63]) << 8);
    return table;
}

constexpr PairTable kStandardPairs = pair_table(kStandard);
constexpr PairTable kUrlSafePairs = pair_table(kUrlSafe);

constexpr auto kStandardReverse = reverse_table(kStandard);
constexpr auto kUrlSafeReverse = reverse_table(kUrlSafe);

std::uint64_t load_big_endian64(const std::uint8_t* from) {
    std::uint64_t n;
    std::memcpy(&n, from, 8);
    return std::byteswap(n);
}

// The 48 bits at the top of `n` (two 3-byte groups) as eight symbols.
void put_two_groups(char* to, std::uint64_t n, const PairTable& pairs) {
    const std::uint64_t symbols = std::uint64_t{pairs[n >> 52]} | std::uint64_t{pairs[(n >> 40) & 0xFFF]} << 16 |
                                  std::uint64_t{pairs[(n >> 28) & 0xFFF]} << 32 |
                                  std::uint64_t{pairs[(n >> 16) & 0xFFF]} << 48;
    std::memcpy(to, &symbols, 8);
}

// The two shuffle tables of the register steps below, for twelve bytes.
// Each 3-byte group a b c into one 32-bit lane as b a c b, so the four
// 6-bit fields can be moved into the lane's four bytes by multiplies.
__m128i group_spread() { return _mm_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10); }
// A symbol is its field plus an offset chosen by its range: 0-25 'A',
// 26-51 'a' - 26, 52-61 '0' - 52, then the alphabet's two last ones.
__m128i symbol_offsets(bool url_safe) {
    return _mm_setr_epi8(71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, static_cast<char>(url_safe ? '-' - 62 : '+' - 62),
                         static_cast<char>(url_safe ? '_' - 63 : '/' - 63), 65, 0, 0);
}

// Twelve bytes to sixteen symbols in one register (SSSE3's byte shuffle
// does the table lookups): about three times the 64-bit loop below on
// whole GIF canvases. Reads sixteen bytes for each twelve it encodes.
__attribute__((target("ssse3"))) void encode_twelve_byte_steps(const std::uint8_t*& from, const std::uint8_t* end, char*& to,
                                                                bool url_safe) {
    const __m128i spread = group_spread();
    const __m128i offsets = symbol_offsets(url_safe);
    for (; end - from >= 16; from += 12, to += 16) {
        const __m128i in = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)), spread);
        const __m128i high = _mm_mulhi_epu16(_mm_and_si128(in, _mm_set1_epi32(0x0FC0FC00)), _mm_set1_epi32(0x04000040));
        const __m128i low = _mm_mullo_epi16(_mm_and_si128(in, _mm_set1_epi32(0x003F03F0)), _mm_set1_epi32(0x01000010));
        const __m128i fields = _mm_or_si128(high, low);
        // 0 for fields below 52, 1-12 above; 13 for those below 26.
        __m128i range = _mm_subs_epu8(fields, _mm_set1_epi8(51));
        range = _mm_or_si128(range, _mm_and_si128(_mm_cmpgt_epi8(_mm_set1_epi8(26), fields), _mm_set1_epi8(13)));
        const __m128i symbols = _mm_add_epi8(fields, _mm_shuffle_epi8(offsets, range));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), symbols);
    }
}

// The same steps on two twelve-byte groups at once, one in each 128-bit
// lane (AVX2's byte shuffle stays within a lane): about twice the SSSE3
// loop. Reads 28 bytes for each 24 it encodes.
__attribute__((target("avx2"))) void encode_24_byte_steps(const std::uint8_t*& from, const std::uint8_t* end, char*& to, bool url_safe) {
    const __m256i spread = _mm256_broadcastsi128_si256(group_spread());
    const __m256i offsets = _mm256_broadcastsi128_si256(symbol_offsets(url_safe));
    for (; end - from >= 28; from += 24, to += 32) {
        const __m128i low_lane = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i high_lane = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 12));
        const __m256i in = _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(low_lane), high_lane, 1), spread);
        const __m256i high = _mm256_mulhi_epu16(_mm256_and_si256(in, _mm256_set1_epi32(0x0FC0FC00)), _mm256_set1_epi32(0x04000040));
        const __m256i low = _mm256_mullo_epi16(_mm256_and_si256(in, _mm256_set1_epi32(0x003F03F0)), _mm256_set1_epi32(0x01000010));
        const __m256i fields = _mm256_or_si256(high, low);
        __m256i range = _mm256_subs_epu8(fields, _mm256_set1_epi8(51));
        range = _mm256_or_si256(range, _mm256_and_si256(_mm256_cmpgt_epi8(_mm256_set1_epi8(26), fields), _mm256_set1_epi8(13)));
        const __m256i symbols = _mm256_add_epi8(fields, _mm256_shuffle_epi8(offsets, range));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), symbols);
    }
}

bool has_avx2() {
    static const bool present = __builtin_cpu_supports("avx2");
    return present;
}

bool has_ssse3() {
    static const bool present = __builtin_cpu_supports("ssse3");
    return present;
}

std::string encode(std::span<const std::uint8_t> bytes, std::string_view alphabet, bool pad) {
    // Written through a pointer into a string sized once, without filling it
    // first: whole-canvas GIF frames are encoded one after another.
    const std::size_t rest = bytes.size() % 3;
    const std::size_t length = bytes.size() / 3 * 4 + (rest == 0 ? 0 : pad ? 4 : rest + 1);
    std::string out;
    out.resize_and_overwrite(length, [&](char* to, std::size_t) {
        const std::uint8_t* from = bytes.data();
        const std::uint8_t* const end = from + bytes.size();
        const char* const symbols = alphabet.data();
        const PairTable& pairs = alphabet == kStandard ? kStandardPairs : kUrlSafePairs;
        // Each 64-bit load covers six bytes and reads two past them. Zero
        // bytes, the transparent pixels of a crosshair canvas, are all 'A'.
        const std::uint64_t zero_symbols = std::uint64_t{pairs[0]} * 0x0001000100010001ull;
        if (has_avx2()) encode_24_byte_steps(from, end, to, alphabet == kUrlSafe);
        if (has_ssse3()) encode_twelve_byte_steps(from, end, to, alphabet == kUrlSafe);
        for (; end - from >= 14; from += 12, to += 16) {
            const std::uint64_t first = load_big_endian64(from), second = load_big_endian64(from + 6);
            if ((first | second) == 0) {
                std::memcpy(to, &zero_symbols, 8);
                std::memcpy(to + 8, &zero_symbols, 8);
                continue;
            }
            put_two_groups(to, first, pairs);
            put_two_groups(to + 8, second, pairs);
        }
        for (; end - from >= 3; from += 3, to += 4) {
            const std::uint32_t n = (std::uint32_t{from[0]} << 16) | (std::uint32_t{from[1]} << 8) | from[2];
            const std::uint32_t four = pairs[n >> 12] | std::uint32_t{pairs[n & 0xFFF]} << 16;
            std::memcpy(to, &four, 4);
        }
        if (rest != 0) {
            const std::uint32_t n = (std::uint32_t{from[0]} << 16) | (rest == 2 ? std::uint32_t{from[1]} << 8 : 0);
            to[0] = symbols[(n >> 18) & 63];
            to[1] = symbols[(n >> 12) & 63];
            if (rest == 2) to[2] = symbols[(n >> 6) & 63];
            else if (pad) to[2] = '=';
            if (pad) to[3] = '=';
        }
        return length;
    });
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
