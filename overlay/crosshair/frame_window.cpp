#include "overlay/crosshair/frame_window.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/common/numeric.hpp"
#include "core/raster/color.hpp"

namespace pexlor::overlay {

namespace {

// Rows of `box` written from the frame: `convert(source, pixels, out)` for
// each run's part inside it, zero elsewhere and over the gap.
template <class Convert>
void write_within(const FrameWindow& w, const PixelBox& box, std::span<std::uint8_t> out, Convert&& convert) {
    const std::size_t row_bytes = w.width * 4;
    if (row_bytes == 0 || w.frame == nullptr) return;
    const std::size_t x0 = std::min<std::size_t>(box.min_x, w.width), x1 = std::clamp<std::size_t>(box.max_x, x0, w.width);
    const std::size_t y1 = std::min({box.max_y, w.height, out.size() / row_bytes, w.row_source.size()});
    const PixelBox& gap = w.cleared;
    const std::size_t gap0 = std::clamp<std::size_t>(gap.min_x, x0, x1), gap1 = std::clamp<std::size_t>(gap.max_x, gap0, x1);
    for (std::size_t y = box.min_y; y < y1; ++y) {
        std::uint8_t* row = out.data() + y * row_bytes;
        const std::int64_t source_row = w.row_source[y];
        if (source_row < 0) {
            std::memset(row + x0 * 4, 0, (x1 - x0) * 4);
            continue;
        }
        const std::uint8_t* line = w.frame->data() + static_cast<std::size_t>(source_row) * w.frame_width * 4;
        std::size_t x = x0;
        for (const FrameWindow::Run& run : w.runs) {
            const std::size_t first = std::clamp<std::size_t>(run.first, x, x1);
            const std::size_t last = std::clamp<std::size_t>(run.first + run.count, first, x1);
            std::memset(row + x * 4, 0, (first - x) * 4);
            if (last > first) convert(line + (run.source + (first - run.first)) * 4, last - first, row + first * 4);
            x = std::max(x, last);
        }
        std::memset(row + x * 4, 0, (x1 - x) * 4);
        if (y >= gap.min_y && y < gap.max_y) std::memset(row + gap0 * 4, 0, (gap1 - gap0) * 4);
    }
}

}  // namespace

void write_frame_window(const FrameWindow& w, std::span<std::uint8_t> bgra) {
    write_frame_window_within(w, {0, 0, w.width, w.height}, bgra);
    const std::size_t written = std::min(bgra.size(), w.width * w.height * 4);
    std::memset(bgra.data() + written, 0, bgra.size() - written);
}

void write_frame_window_within(const FrameWindow& w, const PixelBox& box, std::span<std::uint8_t> bgra) {
    const core::PremultipliedBgraWriter premultiplied(w.opacity);
    write_within(w, box, bgra, [&](const std::uint8_t* source, std::size_t pixels, std::uint8_t* out) {
        premultiplied.write(std::span(source, pixels * 4), std::span(out, pixels * 4));
    });
}

void frame_window_straight_within(const FrameWindow& w, const PixelBox& box, std::span<std::uint8_t> rgba) {
    // As the composition writes a frame's pixel: its alpha at the look's
    // opacity, nothing where that is 0.
    std::array<std::uint8_t, 256> alpha_of{};
    for (int a = 0; a < 256; ++a)
        alpha_of[static_cast<std::size_t>(a)] =
            static_cast<std::uint8_t>(std::clamp(core::round_to<std::int32_t>(a * w.opacity), 0, 255));
    write_within(w, box, rgba, [&](const std::uint8_t* source, std::size_t pixels, std::uint8_t* out) {
        for (std::size_t i = 0; i < pixels * 4; i += 4) {
            const std::uint8_t a = source[i + 3] == 0 ? 0 : alpha_of[source[i + 3]];
            const std::uint8_t pixel[4] = {a == 0 ? std::uint8_t{0} : source[i], a == 0 ? std::uint8_t{0} : source[i + 1],
                                           a == 0 ? std::uint8_t{0} : source[i + 2], a};
            std::memcpy(out + i, pixel, 4);
        }
    });
}

}  // namespace pexlor::overlay
