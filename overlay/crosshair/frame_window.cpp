/*
 * Turns a borrowed source frame into window pixels without composing a picture in between.
 * find_drawn_runs goes first: it needs the frame, its width and the opacity, and records for each
 * source row which column spans are not transparent, along with their converted colours. The
 * writers then share one walk over the window's rows, which looks up each row's source row,
 * carries the spans over through the column runs and zeroes what lies between. The premultiplied
 * writer reuses the converted colours, while the straight one takes only the spans and reads the
 * frame again. Before find_drawn_runs has filled the spans, each row comes out transparent.
 */
#include "overlay/crosshair/frame_window.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/raster/color.hpp"

namespace pexlor::overlay {

namespace {

// Rows of `box` written from the frame: `convert(source, pixels, out,
// drawn, into)` for each drawn run's part that lands inside the box, `into`
// pixels into the run, zero between them, then the gap cleared.
template <class Convert>
void write_within(const FrameWindow& w, const PixelBox& box, std::span<std::uint8_t> out, Convert&& convert) {
    const std::size_t row_bytes = w.width * 4;
    if (row_bytes == 0 || w.frame == nullptr) return;
    const std::size_t x0 = std::min<std::size_t>(box.min_x, w.width), x1 = std::clamp<std::size_t>(box.max_x, x0, w.width);
    // Only whole rows that fit in the buffer are visited, so a buffer shorter than the window ends
    // the loop early.
    const std::size_t y1 = std::min({box.max_y, w.height, out.size() / row_bytes, w.row_source.size()});
    const PixelBox& gap = w.cleared;
    const std::size_t gap0 = std::clamp<std::size_t>(gap.min_x, x0, x1), gap1 = std::clamp<std::size_t>(gap.max_x, gap0, x1);
    for (std::size_t y = box.min_y; y < y1; ++y) {
        std::uint8_t* row = out.data() + y * row_bytes;
        const std::int64_t source_row = w.row_source[y];
        // drawn_at has one entry more than the frame has rows, because a row's spans end where the
        // next row's begin. With 3 rows it has 4 entries, so source row 2 is the last that passes.
        if (source_row < 0 || static_cast<std::size_t>(source_row) + 1 >= w.drawn_at.size()) {
            std::memset(row + x0 * 4, 0, (x1 - x0) * 4);
            continue;
        }
        const std::uint8_t* line = w.frame->data() + static_cast<std::size_t>(source_row) * w.frame_width * 4;
        const FrameWindow::Drawn* drawn = w.drawn.data() + w.drawn_at[static_cast<std::size_t>(source_row)];
        const FrameWindow::Drawn* drawn_end = w.drawn.data() + w.drawn_at[static_cast<std::size_t>(source_row) + 1];
        std::size_t x = x0;  // written up to here
        for (const FrameWindow::Run& run : w.runs) {
            // The run's source columns that land inside [x0, x1).
            const std::size_t from = run.source + (std::max<std::size_t>(run.first, x0) - run.first);
            const std::size_t to = run.source + (std::clamp<std::size_t>(run.first + run.count, x0, x1) - run.first);
            // Each run starts again from the row's first span, because two runs may show the same
            // source column, as a doubled middle column does. Spans ascend, so the first one
            // beginning at or past `to` ends the search.
            for (const FrameWindow::Drawn* d = drawn; d != drawn_end && d->begin < to; ++d) {
                const std::size_t a = std::max<std::size_t>(d->begin, from), b = std::min<std::size_t>(d->end, to);
                if (a >= b) continue;
                const std::size_t at = run.first + (a - run.source);
                // The zeroing from x up to the span relies on runs being ordered left to right; a
                // run stepping back would make at - x wrap around.
                std::memset(row + x * 4, 0, (at - x) * 4);
                convert(line + a * 4, b - a, row + at * 4, *d, a - d->begin);
                x = at + (b - a);
            }
        }
        std::memset(row + x * 4, 0, (x1 - x) * 4);
        // The gap goes last because the spans drawn above may cover it.
        if (y >= gap.min_y && y < gap.max_y) std::memset(row + gap0 * 4, 0, (gap1 - gap0) * 4);
    }
}

// Pixels of one colour from which a run is filled rather than converted.
constexpr std::uint32_t kFilledRun = 8;

}  // namespace

void find_drawn_runs(FrameWindow& w) {
    w.drawn_at.clear();
    w.drawn.clear();
    if (w.frame == nullptr || w.frame_width == 0) return;
    // The opacity is baked into both the fills and the converted bytes, so a change of opacity
    // needs this function run again.
    const core::PremultipliedBgraWriter premultiplied(w.opacity);
    const std::size_t rows = w.frame->size() / (w.frame_width * 4);
    const auto width = static_cast<std::uint32_t>(w.frame_width);
    w.drawn_at.reserve(rows + 1);
    for (std::size_t r = 0; r < rows; ++r) {
        w.drawn_at.push_back(static_cast<std::uint32_t>(w.drawn.size()));
        const std::uint8_t* line = w.frame->data() + r * w.frame_width * 4;
        const auto pixel = [&](std::uint32_t x) {
            std::uint32_t value;
            std::memcpy(&value, line + std::size_t{x} * 4, 4);
            return value;
        };
        for (std::uint32_t x = 0; x < width;) {
            if (line[std::size_t{x} * 4 + 3] == 0) {
                ++x;
                continue;
            }
            std::uint32_t end = x + 1;
            while (end < width && pixel(end) == pixel(x)) ++end;
            // Short colour runs that touch are joined into one span, while a long one stands
            // alone. Three red pixels, two blue and ten red become an unfilled span 0 to 5 and a
            // filled one 5 to 15. The size check against drawn_at.back() keeps a span from joining
            // the previous row's last one when their columns happen to meet.
            if (end - x >= kFilledRun) {
                FrameWindow::Drawn filled{x, end, true, 0};
                std::uint8_t converted[4];
                premultiplied.write(std::span(line + std::size_t{x} * 4, 4), std::span(converted, 4));
                std::memcpy(&filled.fill, converted, 4);
                w.drawn.push_back(filled);
            } else if (!w.drawn.empty() && w.drawn.size() > w.drawn_at.back() && !w.drawn.back().filled &&
                       w.drawn.back().end == x) {
                w.drawn.back().end = end;
            } else {
                w.drawn.push_back({x, end});
            }
            x = end;
        }
    }
    // The closing entry gives the last row an end like the others.
    w.drawn_at.push_back(static_cast<std::uint32_t>(w.drawn.size()));
    std::size_t bytes = 0;
    for (const auto& d : w.drawn)
        if (!d.filled) bytes += std::size_t{d.end - d.begin} * 4;
    w.converted.clear();
    w.converted.resize(bytes);
    std::size_t at = 0;
    for (std::size_t r = 0; r < rows; ++r)
        for (std::uint32_t i = w.drawn_at[r]; i < w.drawn_at[r + 1]; ++i) {
            auto& d = w.drawn[i];
            if (d.filled) continue;
            const std::size_t run_bytes = std::size_t{d.end - d.begin} * 4;
            premultiplied.write(std::span(w.frame->data() + (r * w.frame_width + d.begin) * 4, run_bytes),
                                std::span(w.converted.data() + at, run_bytes));
            d.at = at;
            at += run_bytes;
        }
}

void write_frame_window(const FrameWindow& w, std::span<std::uint8_t> bgra) {
    write_frame_window_within(w, {0, 0, w.width, w.height}, bgra);
    // Bytes beyond the window's own are zeroed; the minimum keeps the subtraction below from
    // wrapping when the buffer is shorter.
    const std::size_t written = std::min(bgra.size(), w.width * w.height * 4);
    std::memset(bgra.data() + written, 0, bgra.size() - written);
}

void write_frame_window_within(const FrameWindow& w, const PixelBox& box, std::span<std::uint8_t> bgra) {
    const core::PremultipliedBgraWriter premultiplied(w.opacity);
    write_within(w, box, bgra,
                 [&](const std::uint8_t* source, std::size_t pixels, std::uint8_t* out, const FrameWindow::Drawn& drawn,
                     std::size_t into) {
                     if (!drawn.filled) {
                         if (w.converted.empty())
                             premultiplied.write(std::span(source, pixels * 4), std::span(out, pixels * 4));
                         else
                             std::memcpy(out, w.converted.data() + drawn.at + into * 4, pixels * 4);
                         return;
                     }
                     // The pixel, then what is written so far copied after itself.
                     std::memcpy(out, &drawn.fill, 4);
                     // The copied part doubles each time: 10 pixels grow as 1, 2, 4, 8, 10. `more`
                     // never exceeds `done`, so source and destination do not overlap, as memcpy
                     // requires.
                     for (std::size_t done = 1; done < pixels;) {
                         const std::size_t more = std::min(done, pixels - done);
                         std::memcpy(out + done * 4, out, more * 4);
                         done += more;
                     }
                 });
}

void frame_window_straight_within(const FrameWindow& w, const PixelBox& box, std::span<std::uint8_t> rgba) {
    // As the composition writes a frame's pixel: its alpha at the look's
    // opacity, nothing where that is 0.
    const std::array<std::uint8_t, 256> alpha_of = core::alphas_at(w.opacity);
    write_within(w, box, rgba, [&](const std::uint8_t* source, std::size_t pixels, std::uint8_t* out, const FrameWindow::Drawn&,
                                   std::size_t) {
        for (std::size_t i = 0; i < pixels * 4; i += 4) {
            // A low opacity can bring a drawn pixel's alpha down to 0, and its colour is then
            // zeroed too.
            const std::uint8_t a = source[i + 3] == 0 ? 0 : alpha_of[source[i + 3]];
            const std::uint8_t pixel[4] = {a == 0 ? std::uint8_t{0} : source[i], a == 0 ? std::uint8_t{0} : source[i + 1],
                                           a == 0 ? std::uint8_t{0} : source[i + 2], a};
            std::memcpy(out + i, pixel, 4);
        }
    });
}

}  // namespace pexlor::overlay
