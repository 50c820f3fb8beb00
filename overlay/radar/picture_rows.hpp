#pragma once
// The picture a radar pass draws into, whole or a band of rows at a time,
// and the small exact shortcuts its drawing shares.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/common/numeric.hpp"
#include "core/raster/raster.hpp"
#include "overlay/radar/drawn_tiles.hpp"
#include "overlay/radar/radar_geometry.hpp"

namespace pexlor::overlay::radar {

// round_to's halves away from zero without the library call: in [0, 255]
// the truncation and the remainder it leaves are exact.
[[gnu::always_inline]] inline std::uint8_t alpha_of(double value) {
    if (value >= 0.0 && value <= 255.0) {
        const auto whole = static_cast<std::uint32_t>(value);
        return static_cast<std::uint8_t>(whole + (value - static_cast<double>(whole) >= 0.5 ? 1u : 0u));
    }
    return static_cast<std::uint8_t>(std::clamp(core::round_to<std::int32_t>(value), 0, 255));
}

// saturate_cast of floor and ceil without the library calls: within 2^52
// truncation is exact and one step corrects it; outside, the plain way.
[[gnu::always_inline]] inline std::int64_t floor_to_int(double value) {
    if (!(std::abs(value) < 4503599627370496.0)) return core::saturate_cast<std::int64_t>(std::floor(value));
    const auto whole = static_cast<std::int64_t>(value);
    return static_cast<double>(whole) > value ? whole - 1 : whole;
}
[[gnu::always_inline]] inline std::int64_t ceil_to_int(double value) {
    if (!(std::abs(value) < 4503599627370496.0)) return core::saturate_cast<std::int64_t>(std::ceil(value));
    const auto whole = static_cast<std::int64_t>(value);
    return static_cast<double>(whole) < value ? whole + 1 : whole;
}

inline void put_pixel(std::uint8_t* bgra, std::size_t pixel, std::uint32_t value) { std::memcpy(bgra + pixel * 4, &value, 4); }

// Rows [top, top + band.height) of a picture, held in `band`: the whole
// picture at top 0, or one band of it drawn while it stays in the cache.
// Coordinates are always the whole picture's, so a piece drawn band by band
// works out every pixel exactly as drawn whole.
struct PictureRows {
    core::Raster& band;
    std::int64_t top = 0;

    std::int64_t width() const { return band.width; }
    std::int64_t last_row() const { return top + static_cast<std::int64_t>(band.height) - 1; }
    std::uint8_t* at(std::int64_t x, std::int64_t y) const {
        return band.pixels.data() + (static_cast<std::size_t>(y - top) * band.width + static_cast<std::size_t>(x)) * 4;
    }
    void blend_pixel(std::int64_t x, std::int64_t y, core::RgbaColor colour) const {
        if (y >= top && y <= last_row())
            core::blend_pixel(band, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y - top), colour);
    }
    // Marks the box's tiles in these rows only: a band's tiles are final once it is converted.
    void mark(DrawnTiles& tiles, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) const {
        tiles.mark(x0, std::max(y0, top), x1, std::min(y1, last_row()));
    }
};

// Blends one colour at many alphas. Most pixels a ring or bar touches are
// still clear, and there the blend depends on the alpha alone: it is worked
// out once per alpha by blend_pixel itself and then copied, which keeps the
// bytes identical while skipping its divisions.
class OneColourBlender {
public:
    explicit OneColourBlender(core::RgbaColor colour) : colour_(colour & 0x00FFFFFFu) {}

    [[gnu::always_inline]] void blend(const PictureRows& rows, std::int64_t x, std::int64_t y, std::uint8_t alpha) {
        if (alpha == 0 || x < 0 || y < rows.top || x >= rows.width() || y > rows.last_row()) return;
        std::uint8_t* p = rows.at(x, y);
        if (p[3] != 0) {
            rows.blend_pixel(x, y, with_alpha(colour_, alpha));
            return;
        }
        std::copy_n(on_clear_for(alpha).data(), 4, p);
    }

    // blend() of a pixel inside the rows, told whether it is clear.
    [[gnu::always_inline]] void blend_known(const PictureRows& rows, std::int64_t x, std::int64_t y, std::uint8_t alpha,
                                            bool onto_clear) {
        if (onto_clear)
            std::copy_n(on_clear_for(alpha).data(), 4, rows.at(x, y));
        else
            rows.blend_pixel(x, y, with_alpha(colour_, alpha));
    }

    // One alpha over columns [from, to] of row y, all inside the rows.
    void blend_run(const PictureRows& rows, std::int64_t from, std::int64_t to, std::int64_t y, std::uint8_t alpha) {
        if (alpha == 0) return;
        std::uint8_t* p = rows.at(from, y);
        std::uint32_t clear_result;
        std::memcpy(&clear_result, on_clear_for(alpha).data(), 4);
        const std::uint64_t four_results = std::uint64_t{clear_result} * 0x100000001ull;
        constexpr std::uint64_t kAlphaBytes = 0xFF000000FF000000ull;
        std::int64_t x = from;
        // Four clear pixels are found with two loads and written with two stores.
        for (; x + 3 <= to; x += 4, p += 16) {
            std::uint64_t first, second;
            std::memcpy(&first, p, 8);
            std::memcpy(&second, p + 8, 8);
            if (((first | second) & kAlphaBytes) != 0) break;
            std::memcpy(p, &four_results, 8);
            std::memcpy(p + 8, &four_results, 8);
        }
        for (; x <= to; ++x, p += 4) {
            if (p[3] == 0)
                std::memcpy(p, &clear_result, 4);
            else
                rows.blend_pixel(x, y, with_alpha(colour_, alpha));
        }
    }

private:
    const std::array<std::uint8_t, 4>& on_clear_for(std::uint8_t alpha) {
        if (!known_[alpha]) {
            core::Raster clear{std::vector<std::uint8_t>(4, 0), 1, 1};
            core::blend_pixel(clear, 0, 0, with_alpha(colour_, alpha));
            std::copy_n(clear.pixels.data(), 4, on_clear_[alpha].data());
            known_[alpha] = true;
        }
        return on_clear_[alpha];
    }

    core::RgbaColor colour_;
    std::array<bool, 256> known_{};
    std::array<std::array<std::uint8_t, 4>, 256> on_clear_{};
};

// Columns of one row that can lie between two radii of (c, c): at most two

}  // namespace pexlor::overlay::radar
