/*
 * Draws one of four built-in shapes as plain coverage on a canvas four times finer than the
 * output, then averages it down to an RGBA frame with soft edges. render_cursor_preset resolves
 * the key, clamps the size, runs one drawing function and lets the canvas reduce itself. The
 * drawing functions only mark pixels, so overlapping marks do no harm, and colour enters at the
 * reduction. The label and hotspot lookups normalise keys the same way but fall back to a default
 * where rendering returns an error.
 */
#include "core/cursor/cursor_presets.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#include "core/common/numeric.hpp"
#include "core/common/white_space.hpp"

namespace pexlor::core {
namespace {

constexpr std::uint32_t kMinPresetSize = 16;
constexpr std::uint32_t kMaxPresetSize = 256;
// Canvas pixels per output pixel on each axis. The factor 0.0625 in reduce is 1 / (4 * 4) and has
// to change with it.
constexpr std::uint32_t kSupersample = 4;

struct Rgb { std::uint8_t r, g, b; };
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kPointerFill{0x57, 0xFB, 0xCA};

std::string normalise_key(std::string_view key) {
    std::string text(trim_white_space(key));
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The supersampled canvas. Every preset stores one opaque colour over a
// transparent ground, so a pixel is just covered or not; the reduction below
// gives the same bytes as averaging RGBA pixels weighted by their alpha.
class Canvas {
public:
    explicit Canvas(std::int64_t side) : side_(side), covered_(static_cast<std::size_t>(side * side), 0) {}

    std::int64_t side() const { return side_; }

    // Points outside the canvas are dropped, so shapes may reach past the edge without clipping
    // themselves.
    void cover(std::int64_t x, std::int64_t y) {
        if (x >= 0 && y >= 0 && x < side_ && y < side_) covered_[static_cast<std::size_t>(y * side_ + x)] = 1;
    }

    // Inclusive row span, clipped.
    void cover_span(std::int64_t y, std::int64_t x0, std::int64_t x1) {
        if (y < 0 || y >= side_) return;
        x0 = std::max<std::int64_t>(x0, 0);
        x1 = std::min<std::int64_t>(x1, side_ - 1);
        for (std::int64_t x = x0; x <= x1; ++x) covered_[static_cast<std::size_t>(y * side_ + x)] = 1;
    }

    // Output pixel (X, Y) from the 4 x 4 block at (4X, 4Y): the colour where
    // any of it is covered, alpha = round(covered / 16 * 255).
    std::vector<std::uint8_t> reduce(std::uint32_t size, Rgb colour) const {
        // Needs side_ == size * kSupersample, which render_cursor_preset sets up; the block reads
        // are not clipped. Pixels without coverage stay 0, 0, 0, 0.
        std::vector<std::uint8_t> out(std::size_t{size} * size * 4, 0);
        for (std::uint32_t oy = 0; oy < size; ++oy)
            for (std::uint32_t ox = 0; ox < size; ++ox) {
                int count = 0;
                for (std::uint32_t sy = 0; sy < kSupersample; ++sy) {
                    const std::size_t row = (std::size_t{oy} * kSupersample + sy) * static_cast<std::size_t>(side_);
                    for (std::uint32_t sx = 0; sx < kSupersample; ++sx)
                        count += covered_[row + std::size_t{ox} * kSupersample + sx];
                }
                if (count == 0) continue;
                std::uint8_t* p = &out[(std::size_t{oy} * size + ox) * 4];
                p[0] = colour.r;
                p[1] = colour.g;
                p[2] = colour.b;
                // 4 covered samples of 16 give 4 * 0.0625 * 255 = 63.75, stored as 64; all 16 give
                // 255.
                p[3] = static_cast<std::uint8_t>(std::clamp(round_to<int>(count * 0.0625 * 255.0), 0, 255));
            }
        return out;
    }

private:
    std::int64_t side_;
    // One byte per canvas pixel, row by row, holding 0 or 1 so that reduce can count by adding.
    std::vector<std::uint8_t> covered_;
};

std::int64_t floor_index(double value) { return saturate_cast<std::int64_t>(std::floor(value)); }
std::int64_t ceil_index(double value) { return saturate_cast<std::int64_t>(std::ceil(value)); }

// The radius scales with the canvas but stays at least 6 canvas pixels, 1.5 output pixels, so
// small sizes keep a visible dot. Size 32 has side 128 and radius 7.04; size 16 has side 64, where
// 3.52 is raised to 6. The loops visit the bounding box and the distance test picks the disc.
void draw_dot(Canvas& canvas) {
    const double s = static_cast<double>(canvas.side());
    const double c = 0.5 * s;
    const double r = std::max(0.055 * s, 6.0);
    for (std::int64_t y = floor_index(c - r); y <= ceil_index(c + r); ++y)
        for (std::int64_t x = floor_index(c - r); x <= ceil_index(c + r); ++x) {
            const double dx = static_cast<double>(x) - c, dy = static_cast<double>(y) - c;
            if (dx * dx + dy * dy <= r * r) canvas.cover(x, y);
        }
}

// `t` is the stroke width, at least 4 canvas pixels or one output pixel, centred on radius `mid`.
// Size 32 gives t = 4.48 and mid = 20.48, so the ring covers distances 18.24 to 22.72. Comparing
// squares avoids a root per pixel.
void draw_ring(Canvas& canvas) {
    const double s = static_cast<double>(canvas.side());
    const double c = 0.5 * s;
    const double t = std::max(0.035 * s, 4.0);
    const double mid = std::max(0.16 * s, t);
    const double outer = mid + t / 2;
    const double inner = std::max(0.0, mid - t / 2);
    for (std::int64_t y = floor_index(c - outer); y <= ceil_index(c + outer); ++y)
        for (std::int64_t x = floor_index(c - outer); x <= ceil_index(c + outer); ++x) {
            const double dx = static_cast<double>(x) - c, dy = static_cast<double>(y) - c;
            const double d2 = dx * dx + dy * dy;
            if (inner * inner <= d2 && d2 <= outer * outer) canvas.cover(x, y);
        }
}

// Arms measured in output pixels; their edges land on block boundaries, so
// they come out fully opaque.
void draw_crosshair(Canvas& canvas, std::uint32_t size) {
    // The minimums keep every arm and the open centre visible at small sizes. Size 32 gives arm 1,
    // gap 2 (0.96 rounds to 1 and is raised), length 4 and m = 16: the upper arm fills rows 10 to
    // 13 and the lower one rows 18 to 21, both in column 16.
    const std::int64_t arm = std::max<std::int64_t>(1, round_to<std::int64_t>(0.035 * size));
    const std::int64_t gap = std::max<std::int64_t>(2, round_to<std::int64_t>(0.03 * size));
    const std::int64_t length = std::max<std::int64_t>(2, round_to<std::int64_t>(0.14 * size));
    const std::int64_t m = size / 2;
    const std::int64_t t0 = m - arm / 2;
    // Takes inclusive output-pixel ranges: column 16 becomes canvas columns 64 to 67.
    auto fill = [&](std::int64_t col0, std::int64_t col1, std::int64_t row0, std::int64_t row1) {
        for (std::int64_t y = row0 * kSupersample; y < (row1 + 1) * kSupersample; ++y)
            canvas.cover_span(y, col0 * kSupersample, (col1 + 1) * kSupersample - 1);
    };
    fill(t0, t0 + arm - 1, m - gap - length, m - gap - 1);
    fill(t0, t0 + arm - 1, m + gap, m + gap + length - 1);
    fill(m - gap - length, m - gap - 1, t0, t0 + arm - 1);
    fill(m + gap, m + gap + length - 1, t0, t0 + arm - 1);
}

struct Point { double x, y; };

// The arrow's outline in a 24 x 24 design grid, tip at (5.1353, 4.921).
enum class Step { Line, Curve };
struct PathStep { Step kind; std::array<Point, 3> points; };  // a line uses points[0]; a curve c1, c2, end
constexpr Point kPointerStart{16.62922, 8.959864};
constexpr std::array<PathStep, 6> kPointerPath{{
    {Step::Curve, {{{17.5929, 9.35124}, {17.51938, 10.73948}, {16.5197, 11.02684}}}},
    {Step::Line, {{{11.47546, 12.47684}}}},
    {Step::Line, {{{9.17162, 17.19268}}}},
    {Step::Curve, {{{8.715028, 18.12724}, {7.335052, 17.9586}, {7.11698, 16.94164}}}},
    {Step::Line, {{{4.768476, 5.989368}}}},
    {Step::Curve, {{{4.584164, 5.129832}, {5.43674, 4.41444}, {6.251212, 4.745208}}}},
}};

std::vector<Point> pointer_polygon(double s) {
    // Scales the grid and moves the tip to (0.125, 0.0625) of the side, the same fractions
    // cursor_preset_hotspot returns for "pointer"; changing one without the other would part the
    // hotspot from the tip.
    const double u = s / 24.0;
    auto to_canvas = [&](Point g) { return Point{(g.x - 5.1353) * u + 0.125 * s, (g.y - 4.921) * u + 0.0625 * s}; };
    const std::int64_t segments = std::max<std::int64_t>(8, floor_index(0.3 * s));

    std::vector<Point> polygon{to_canvas(kPointerStart)};
    for (const PathStep& step : kPointerPath) {
        if (step.kind == Step::Line) {
            polygon.push_back(to_canvas(step.points[0]));
            continue;
        }
        // The curve starts at the last point added, so k begins at 1 to avoid repeating it. p0
        // must be a copy, because push_back may reallocate the vector. At k = segments the weights
        // are 0, 0, 0, 1, which lands on p3.
        const Point p0 = polygon.back();
        const Point p1 = to_canvas(step.points[0]), p2 = to_canvas(step.points[1]), p3 = to_canvas(step.points[2]);
        for (std::int64_t k = 1; k <= segments; ++k) {
            const double t = static_cast<double>(k) / static_cast<double>(segments);
            const double mt = 1.0 - t;
            const double a = mt * mt * mt, b = 3.0 * mt * mt * t, c = 3.0 * mt * t * t, d = t * t * t;
            polygon.push_back({a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y});
        }
    }
    return polygon;
}

// Even-odd scanline fill sampled at each row's middle.
void fill_polygon(Canvas& canvas, const std::vector<Point>& polygon) {
    double min_y = polygon.front().y, max_y = polygon.front().y;
    for (const Point& p : polygon) {
        min_y = std::min(min_y, p.y);
        max_y = std::max(max_y, p.y);
    }
    const std::int64_t first = std::max<std::int64_t>(0, floor_index(min_y));
    const std::int64_t last = std::min<std::int64_t>(ceil_index(max_y), canvas.side() - 1);
    std::vector<double> crossings;
    for (std::int64_t y = first; y <= last; ++y) {
        const double yc = static_cast<double>(y) + 0.5;
        crossings.clear();
        for (std::size_t i = 0; i < polygon.size(); ++i) {
            const Point& a = polygon[i];
            // The modulo joins the last point back to the first, closing the outline.
            const Point& b = polygon[(i + 1) % polygon.size()];
            // Each edge includes its lower y and excludes its upper one, so a vertex exactly on
            // the sample line is not counted twice where the outline passes through it. Horizontal
            // edges fail both tests, which also keeps the division below from having a zero
            // divisor.
            if ((a.y <= yc && yc < b.y) || (b.y <= yc && yc < a.y))
                crossings.push_back((b.x - a.x) * ((yc - a.y) / (b.y - a.y)) + a.x);
        }
        std::sort(crossings.begin(), crossings.end());
        // Sorted crossings pair up as entry and exit. A pair at 2.3 and 6.8 covers columns 3 to 6;
        // one at 2.3 and 2.8 gives 3 to 2, an empty span.
        for (std::size_t i = 0; i + 1 < crossings.size(); i += 2)
            canvas.cover_span(y, ceil_index(crossings[i]), floor_index(crossings[i + 1]));
    }
}

}  // namespace

std::expected<CursorSource, std::string> render_cursor_preset(std::string_view key, std::uint32_t size) {
    const std::string name = normalise_key(key);
    // Unknown names must be turned away here, since the final else below draws the pointer for
    // whatever is left.
    const bool known = name == "dot" || name == "ring" || name == "crosshair" || name == "pointer";
    if (!known) return std::unexpected("Unknown cursor preset: " + name);

    // Size 0 becomes 16 and 1000 becomes 256, which bounds the canvas at 1024 x 1024 bytes.
    size = std::clamp(size, kMinPresetSize, kMaxPresetSize);
    Canvas canvas(std::int64_t{size} * kSupersample);
    Rgb colour = kWhite;
    if (name == "dot") {
        draw_dot(canvas);
    } else if (name == "ring") {
        draw_ring(canvas);
    } else if (name == "crosshair") {
        draw_crosshair(canvas, size);
    } else {
        fill_polygon(canvas, pointer_polygon(static_cast<double>(canvas.side())));
        colour = kPointerFill;
    }

    CursorSource source;
    source.frames.push_back({canvas.reduce(size, colour), 0});
    source.width = size;
    source.height = size;
    return source;
}

std::string cursor_preset_label(std::string_view key) {
    const std::string name = normalise_key(key);
    if (name == "dot") return "Dot";
    if (name == "ring") return "Ring";
    if (name == "crosshair") return "Crosshair";
    if (name == "pointer") return "Pointer";
    return "Cursor";
}

std::pair<double, double> cursor_preset_hotspot(std::string_view key) {
    if (normalise_key(key) == "pointer") return {0.125, 0.0625};
    return {0.5, 0.5};
}

}  // namespace pexlor::core
