#pragma once
// A frame that no step changes and that lands on the window column for
// column (scale 1, the middle column and row doubled): the window's bytes
// are written from the frame the overlay holds, converted on the way, so a
// picture of it holds where its pixels land and none of its pixels.
#include <cstdint>
#include <span>
#include <vector>

#include "overlay/picture/window_picture.hpp"

namespace pexlor::overlay {

struct FrameWindow {
    // Source columns [source, source + count) land on window columns [first, first + count).
    struct Run {
        std::uint64_t source = 0, first = 0, count = 0;
    };
    // Borrowed: the frame's width * height * 4 bytes, while the frames stay the same.
    const std::vector<std::uint8_t>* frame = nullptr;
    std::uint64_t frame_width = 0;
    std::uint64_t width = 0, height = 0;  // the window's
    std::vector<Run> runs;
    std::vector<std::int64_t> row_source;  // each window row's source row, -1 for none
    double opacity = 1.0;
    PixelBox cleared;  // the gap
    // The frame's drawn pixels (alpha not 0) by source row, as source
    // columns [begin, end): row r's are drawn[drawn_at[r]] to
    // drawn[drawn_at[r + 1]]. The rest of a crosshair's window is cleared,
    // and a long run of one colour is filled with it converted once.
    struct Drawn {
        std::uint32_t begin = 0, end = 0;
        bool filled = false;
        std::uint32_t fill = 0;  // premultiplied BGRA, when filled
        std::uint64_t at = 0;    // where its pixels start in `converted`, when they are kept
    };
    std::vector<std::uint32_t> drawn_at;
    std::vector<Drawn> drawn;
    // The drawn runs that are not filled, converted: a crosshair's edges are
    // a sliver of its frame. Empty when they are converted on every pass.
    std::vector<std::uint8_t> converted;

    std::size_t bytes() const {
        return runs.capacity() * sizeof(Run) + row_source.capacity() * sizeof(std::int64_t) +
               drawn_at.capacity() * sizeof(std::uint32_t) + drawn.capacity() * sizeof(Drawn) + converted.capacity();
    }
};

// Finds the frame's drawn runs (`drawn_at`, `drawn`) and converts those that
// are not filled (`converted`) once, for every pass after; `frame`,
// `frame_width` and `opacity` are set.
void find_drawn_runs(FrameWindow& window);

// Every byte of `bgra` (the window's width * height * 4), premultiplied BGRA
// as write_premultiplied makes of the composed picture.
void write_frame_window(const FrameWindow& window, std::span<std::uint8_t> bgra);
// The same bytes within `box` alone, the rest of `bgra` left as it is.
void write_frame_window_within(const FrameWindow& window, const PixelBox& box, std::span<std::uint8_t> bgra);
// The composed picture's straight RGBA within `box`, into `rgba` of the
// window's size: what the ring is drawn over.
void frame_window_straight_within(const FrameWindow& window, const PixelBox& box, std::span<std::uint8_t> rgba);

}  // namespace pexlor::overlay
