#include "core/raster/color.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/common/numeric.hpp"
#include "core/common/white_space.hpp"

namespace pexlor::core {
namespace {

std::optional<std::uint8_t> hex_digit(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    return std::nullopt;
}

// Two hex digits, or '+' and one digit (an explicit sign is accepted).
std::optional<std::uint8_t> hex_field(char first, char second) {
    const auto low = hex_digit(second);
    if (!low) return std::nullopt;
    if (first == '+') return low;
    const auto high = hex_digit(first);
    if (!high) return std::nullopt;
    return static_cast<std::uint8_t>(*high * 16 + *low);
}

}  // namespace

std::optional<RgbaColor> parse_hex_color(std::string_view text) {
    std::string_view rest = trim_white_space(text);
    while (!rest.empty() && rest.front() == '#') rest.remove_prefix(1);
    for (const char c : rest)
        if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
    std::string fields;
    if (rest.size() == 8 || rest.size() == 6) {
        fields = rest;
    } else if (rest.size() == 3) {
        for (const char c : rest) fields += {c, c};
    } else {
        return std::nullopt;
    }
    std::array<std::uint8_t, 4> rgba{0, 0, 0, 255};
    for (std::size_t i = 0; i * 2 < fields.size(); ++i) {
        const auto field = hex_field(fields[i * 2], fields[i * 2 + 1]);
        if (!field) return std::nullopt;
        rgba[i] = *field;
    }
    return RgbaColor{rgba[0]} | RgbaColor{rgba[1]} << 8 | RgbaColor{rgba[2]} << 16 | RgbaColor{rgba[3]} << 24;
}

namespace {

// (c * a + 127) / 255 without a division; exact for every byte c and a.
inline std::uint8_t scaled(unsigned c, unsigned a) {
    const unsigned v = c * a + 127;
    return static_cast<std::uint8_t>((v + 1 + (v >> 8)) >> 8);
}

// Drawn shapes are runs of one colour: a pixel equal to the one before it
// takes the result already worked out. Starts as clear in, clear out.
struct LastPixel {
    std::uint32_t in = 0;
    std::uint32_t out = 0;
};

// Takes and gives back the last pixel by value, so that it stays in registers.
template <class AlphaOf>
[[nodiscard]] LastPixel premultiply_pixels(const std::uint8_t* in, std::uint8_t* dst, std::size_t bytes, AlphaOf alpha_of,
                                           LastPixel last) {
    for (std::size_t i = 0; i + 4 <= bytes; i += 4) {
        std::uint32_t pixel;
        std::memcpy(&pixel, in + i, 4);
        if (pixel != last.in) {
            const unsigned a = alpha_of(in[i + 3]);
            const std::uint8_t out[4] = {a == 0 ? std::uint8_t{0} : scaled(in[i + 2], a), a == 0 ? std::uint8_t{0} : scaled(in[i + 1], a),
                                         a == 0 ? std::uint8_t{0} : scaled(in[i], a), static_cast<std::uint8_t>(a)};
            last.in = pixel;
            std::memcpy(&last.out, out, 4);
        }
        std::memcpy(dst + i, &last.out, 4);
    }
    return last;
}

#if defined(__SSE2__)
// Four pixels of mixed alphas at once with scaled's own integer steps: every
// intermediate stays below 2^16 (255 * 255 + 127 + 1 + 254), so 16-bit lanes
// give the same bytes. The alpha lanes are multiplied by 0 and take a.
template <class AlphaOf>
[[nodiscard]] LastPixel premultiply_four(const std::uint8_t* in, std::uint8_t* dst, AlphaOf alpha_of) {
    const auto a0 = static_cast<short>(alpha_of(in[3])), a1 = static_cast<short>(alpha_of(in[7]));
    const auto a2 = static_cast<short>(alpha_of(in[11])), a3 = static_cast<short>(alpha_of(in[15]));
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i zero = _mm_setzero_si128(), bias = _mm_set1_epi16(127), one = _mm_set1_epi16(1);
    const auto half = [&](__m128i samples, short first, short second) {
        const __m128i factors = _mm_setr_epi16(first, first, first, 0, second, second, second, 0);
        const __m128i v = _mm_add_epi16(_mm_mullo_epi16(samples, factors), bias);
        __m128i scaled = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(v, one), _mm_srli_epi16(v, 8)), 8);
        scaled = _mm_or_si128(scaled, _mm_setr_epi16(0, 0, 0, first, 0, 0, 0, second));
        // R G B A to B G R A in each pixel
        return _mm_shufflehi_epi16(_mm_shufflelo_epi16(scaled, _MM_SHUFFLE(3, 0, 1, 2)), _MM_SHUFFLE(3, 0, 1, 2));
    };
    const __m128i out = _mm_packus_epi16(half(_mm_unpacklo_epi8(pixels, zero), a0, a1), half(_mm_unpackhi_epi8(pixels, zero), a2, a3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), out);
    LastPixel last;
    std::memcpy(&last.in, in + 12, 4);
    std::memcpy(&last.out, dst + 12, 4);
    return last;
}
#endif

// Two opaque RGBA pixels to BGRA: at alpha 255 premultiplying changes nothing.
std::uint64_t swap_red_blue(std::uint64_t pixels) {
    return (pixels & 0xFF00FF00FF00FF00ull) | ((pixels >> 16) & 0x000000FF000000FFull) |
           ((pixels & 0x000000FF000000FFull) << 16);
}

template <class AlphaOf>
void premultiply(const std::uint8_t* in, std::uint8_t* dst, std::size_t bytes, AlphaOf alpha_of) {
    // Crosshair windows are mostly transparent, and their drawn pixels mostly
    // opaque: four pixels of alpha 0, or of alpha 255 at full opacity, are
    // found with two loads and written with two stores. Alpha 0 stays 0 at any opacity.
    constexpr std::uint64_t kAlphaBytes = 0xFF000000FF000000ull;
    const bool opaque_kept = alpha_of(255) == 255;
    LastPixel last;
    std::size_t i = 0;
    for (; i + 16 <= bytes; i += 16) {
        std::uint64_t first, second;
        std::memcpy(&first, in + i, 8);
        std::memcpy(&second, in + i + 8, 8);
        if (((first | second) & kAlphaBytes) == 0) {
            std::memset(dst + i, 0, 16);
            continue;
        }
        // Inside a drawn shape: four copies of the pixel just converted.
        if (const std::uint64_t repeated = std::uint64_t{last.in} * 0x100000001ull; first == repeated && second == repeated) {
            const std::uint64_t out = std::uint64_t{last.out} * 0x100000001ull;
            std::memcpy(dst + i, &out, 8);
            std::memcpy(dst + i + 8, &out, 8);
            continue;
        }
        if (opaque_kept && (first & second & kAlphaBytes) == kAlphaBytes) {
            first = swap_red_blue(first);
            second = swap_red_blue(second);
            std::memcpy(dst + i, &first, 8);
            std::memcpy(dst + i + 8, &second, 8);
            continue;
        }
#if defined(__SSE2__)
        last = premultiply_four(in + i, dst + i, alpha_of);
#else
        last = premultiply_pixels(in + i, dst + i, 16, alpha_of, last);
#endif
    }
    (void)premultiply_pixels(in + i, dst + i, bytes - i, alpha_of, last);
}

}  // namespace

std::array<std::uint8_t, 256> alphas_at(double opacity) {
    std::array<std::uint8_t, 256> alphas{};
    for (unsigned a = 0; a < 256; ++a) alphas[a] = round_to<std::uint8_t>(a * opacity);
    return alphas;
}

PremultipliedBgraWriter::PremultipliedBgraWriter(double opacity) : full_opacity_(opacity == 1.0) {
    if (!full_opacity_) alpha_of_ = alphas_at(opacity);
}

void PremultipliedBgraWriter::write(std::span<const std::uint8_t> rgba, std::span<std::uint8_t> out) const {
    const std::size_t bytes = std::min(rgba.size(), out.size());
    if (full_opacity_) {
        // The overlay's every frame: no table lookup.
        premultiply(rgba.data(), out.data(), bytes, [](unsigned a) { return a; });
        return;
    }
    premultiply(rgba.data(), out.data(), bytes, [this](unsigned a) { return unsigned{alpha_of_[a]}; });
}

void to_premultiplied_bgra_into(std::span<const std::uint8_t> rgba, double opacity, std::span<std::uint8_t> out) {
    PremultipliedBgraWriter(opacity).write(rgba, out);
}

void to_premultiplied_bgra_into(std::span<const std::uint8_t> rgba, double opacity, std::vector<std::uint8_t>& out) {
    out.resize(rgba.size());
    to_premultiplied_bgra_into(rgba, opacity, std::span<std::uint8_t>(out));
}

std::vector<std::uint8_t> to_premultiplied_bgra(std::span<const std::uint8_t> rgba, double opacity) {
    std::vector<std::uint8_t> out;
    to_premultiplied_bgra_into(rgba, opacity, out);
    return out;
}

}  // namespace pexlor::core
