#include "tools/builtin_crosshairs/builtin_drawings.hpp"

#include <cmath>
#include <functional>

#include "core/raster/raster.hpp"
#include "core/builtin/builtin_pictures.hpp"

namespace pexlor::tools {

using core::Raster;

namespace {

constexpr std::uint32_t white(std::uint32_t alpha) { return (alpha << 24) | 0x00FFFFFFu; }
constexpr std::uint32_t opaque = white(255);
// The named translucent alphas of the pictures.
constexpr std::uint32_t faint = white(76);
constexpr std::uint32_t arrow = white(102);

Raster blank() { return *core::create_raster(64, 64); }

void rect(Raster& raster, int left, int top, int right, int bottom, std::uint32_t word) {
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) core::set_pixel(raster, x, y, word);
}

// The pixels (at their centres) of a region, or only its 1-pixel edge: a
// pixel inside with a 4-neighbour outside.
using Region = std::function<bool(double x, double y)>;

void fill(Raster& raster, const Region& inside, std::uint32_t word) {
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if (inside(x, y)) core::set_pixel(raster, x, y, word);
}

void outline(Raster& raster, const Region& inside, std::uint32_t word) {
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if (inside(x, y) && !(inside(x - 1, y) && inside(x + 1, y) && inside(x, y - 1) && inside(x, y + 1)))
                core::set_pixel(raster, x, y, word);
}

// The classic heart curve (u² + v² - 1)³ ≤ u² v³, scaled so that its pixels
// span columns 16 to 47 and rows 19 to 45.
bool in_heart(double x, double y) {
    const double u = (x - 31.5) / 13.65;
    const double v = (33.75 - y) / 11.95;
    const double r = u * u + v * v - 1;
    return r * r * r - u * u * v * v * v <= 0;
}

// Exact for the half-pixel offsets used here, on every compiler (std::hypot
// may differ in the last bit between C libraries).
double squared_distance(double dx, double dy) { return dx * dx + dy * dy; }

void centre_dot(Raster& raster, std::uint32_t word = opaque) { rect(raster, 31, 31, 32, 32, word); }

Raster square_dot() {
    Raster raster = blank();
    centre_dot(raster);
    return raster;
}

Raster dot_brackets() {
    Raster raster = blank();
    // Each bracket is a 4-pixel slice of a ring around (29.5, 32), cut at
    // column 17 so its ends curl in towards the dot; the right one mirrors it
    // about column 32.
    const auto in_bracket = [](double x, double y) {
        const double d2 = squared_distance(x - 29.5, y - 32);
        return x <= 17 && d2 >= 17.5 * 17.5 && d2 <= 21.5 * 21.5;
    };
    fill(raster, in_bracket, faint);
    fill(raster, [&](double x, double y) { return in_bracket(64 - x, y); }, faint);
    rect(raster, 30, 30, 33, 33, opaque);
    return raster;
}

Raster dot_cross() {
    Raster raster = blank();
    rect(raster, 18, 31, 26, 32, opaque);
    rect(raster, 37, 31, 45, 32, opaque);
    rect(raster, 31, 18, 32, 26, opaque);
    rect(raster, 31, 37, 32, 45, opaque);
    centre_dot(raster);
    return raster;
}

Raster arrows() {
    Raster raster = blank();
    // Half-width 3 at the outer end, 1 at the tip, symmetric about 31.5.
    for (int step = 0; step <= 17; ++step) {
        const int half = static_cast<int>(std::lround(3.0 - 2.0 * step / 17.0));
        const int outer = 6 + step;       // from the edge towards the centre
        const int mirrored = 63 - outer;  // the opposite arrow
        const int low = 32 - half;
        const int high = 31 + half;
        rect(raster, low, outer, high, outer, arrow);
        rect(raster, low, mirrored, high, mirrored, arrow);
        rect(raster, outer, low, outer, high, arrow);
        rect(raster, mirrored, low, mirrored, high, arrow);
    }
    centre_dot(raster);
    return raster;
}

Raster wide_cross() {
    Raster raster = blank();
    rect(raster, 17, 32, 47, 32, opaque);
    rect(raster, 32, 24, 32, 39, opaque);
    return raster;
}

Raster hybrid() {
    Raster raster = blank();
    outline(raster, [](double x, double y) { return squared_distance(x - 32, y - 32) <= 3.3 * 3.3; }, opaque);
    rect(raster, 9, 32, 24, 32, opaque);
    rect(raster, 40, 32, 55, 32, opaque);
    return raster;
}

Raster flyeye() {
    Raster raster = blank();
    const auto eye = [](double cx) {
        return [cx](double x, double y) {
            const double u = (x - cx) / 6.4;
            const double v = (y - 32) / 7.4;
            return u * u + v * v <= 1;
        };
    };
    // The lens first, so the eyes' outlines stay opaque where they cross it.
    fill(raster, [](double x, double y) {
        const double u = (x - 32) / 1.6;
        const double v = (y - 32) / 6.5;
        return u * u + v * v <= 1;
    }, faint);
    outline(raster, eye(26), opaque);
    outline(raster, eye(38), opaque);
    return raster;
}

Raster heart() {
    Raster raster = blank();
    outline(raster, in_heart, opaque);
    centre_dot(raster);
    return raster;
}

Raster small_cross() {
    Raster raster = blank();
    rect(raster, 28, 32, 36, 32, opaque);
    rect(raster, 32, 28, 32, 36, opaque);
    return raster;
}

Raster small_chevron() {
    Raster raster = blank();
    for (int i = 0; i <= 4; ++i) {
        core::set_pixel(raster, 28 + i, 28 + i, opaque);
        core::set_pixel(raster, 36 - i, 28 + i, opaque);
    }
    return raster;
}

Raster small_circle() {
    Raster raster = blank();
    rect(raster, 31, 30, 33, 30, opaque);
    rect(raster, 31, 34, 33, 34, opaque);
    rect(raster, 30, 31, 30, 33, opaque);
    rect(raster, 34, 31, 34, 33, opaque);
    return raster;
}

Raster small_square() {
    Raster raster = blank();
    rect(raster, 30, 30, 34, 30, opaque);
    rect(raster, 30, 34, 34, 34, opaque);
    rect(raster, 30, 31, 30, 33, opaque);
    rect(raster, 34, 31, 34, 33, opaque);
    return raster;
}

Raster small_x() {
    Raster raster = blank();
    for (int i = 0; i <= 4; ++i) {
        core::set_pixel(raster, 30 + i, 30 + i, opaque);
        core::set_pixel(raster, 34 - i, 30 + i, opaque);
    }
    return raster;
}

Raster small_heart() {
    Raster raster = blank();
    constexpr const char* rows[] = {
        ".XX.XX.",
        "XXXXXXX",
        ".XXXXX.",
        "..XXX..",
        "...X...",
    };
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 7; ++column)
            if (rows[row][column] == 'X') core::set_pixel(raster, 29 + column, 29 + row, opaque);
    return raster;
}

}  // namespace

std::vector<BuiltinDrawing> draw_builtin_pictures() {
    const std::function<Raster()> drawings[] = {
        square_dot, dot_brackets, dot_cross,    arrows,       wide_cross,   hybrid,  flyeye,
        heart,      small_cross,  small_chevron, small_circle, small_square, small_x, small_heart,
    };
    static_assert(std::size(drawings) == core::builtin_pictures.size());
    std::vector<BuiltinDrawing> pictures;
    for (std::size_t i = 0; i < core::builtin_pictures.size(); ++i)
        pictures.push_back({core::builtin_pictures[i].file, drawings[i]()});
    return pictures;
}

}  // namespace pexlor::tools
