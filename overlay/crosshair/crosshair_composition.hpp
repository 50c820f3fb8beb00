#pragma once
// The crosshair window's picture: the active frame processed by the look
// (thickness, colour mask, outline, scale, opacity, gap), placed so that its
// visual centre lands exactly on the centre of the primary screen plus the
// offsets, symmetric to the pixel.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/picture/picture_readers.hpp"
#include "overlay/crosshair/dilation.hpp"
#include "overlay/crosshair/frame_window.hpp"
#include "overlay/messages/overlay_payloads.hpp"
#include "overlay/picture/window_picture.hpp"

namespace pexlor::overlay {

struct AxisPlacement {
    double anchor = 0.0;   // canvas coordinate that lands on the screen centre
    std::uint64_t size = 0;  // canvas size before doubling
    std::int64_t middle = 0;  // the canvas pixel written twice when doubled
    bool doubled = false;

    friend bool operator==(const AxisPlacement&, const AxisPlacement&) = default;
};

// Sizes are 64-bit here: a canvas size plus its margins can pass 32 bits.
AxisPlacement snap_axis(double centre, double scale, std::uint64_t size);

struct CrosshairHidden {};
struct CrosshairTooLarge {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
};
using CrosshairComposition = std::variant<CrosshairHidden, CrosshairTooLarge, CrosshairPicture>;

// The frame as thickness shapes it, and the outline's coverage of that
// shape: a new look that keeps the frame and the thickness (another colour,
// scale, opacity or gap) needs neither anew. Kept by whoever keeps the
// frames' revision, and emptied when it changes; the composition fills it.
struct KeptShape {
    bool made = false;
    std::size_t frame_index = 0;
    std::uint32_t thickness = 0;
    std::vector<std::uint8_t> dilated;   // empty at thickness 0: the frame as it is
    std::vector<std::uint8_t> coverage;  // empty until an outline needs it
};

struct CrosshairInputs {
    const CrosshairFrames& frames;
    std::size_t frame_index = 0;
    const CrosshairAppearance& appearance;
    const RingSettings& ring;  // only the room it needs; the ring is drawn afterwards
    ScreenSize screen;
    // opaque_box(frames) when the caller keeps it from an earlier frame of
    // the same frames; found anew when null (it reads every frame).
    const std::optional<PixelBox>* frames_box = nullptr;
    // A shape kept from an earlier composition of the same frames; made
    // anew for this composition alone when null.
    KeptShape* shape = nullptr;
};

// Everything up to and including the gap; the ring and the conversion for
// the window follow in the renderer. `storage` is a previous picture's
// buffer to draw into: a caller drawing every pass hands it back, so a
// multi-megabyte picture costs no fresh pages each time. One far larger than
// this picture needs is let go. Given `frame`, a frame that lands on the
// window as it is gives a picture without pixels, as compose_crosshair_kept
// describes.
CrosshairComposition compose_crosshair(const CrosshairInputs& inputs, std::vector<std::uint8_t> storage = {},
                                       FrameWindow* frame = nullptr);

// Bytes that are written whole before they are read, so growing them leaves
// the new bytes as they come.
using WindowBytes = std::vector<std::uint8_t, core::picture::UninitialisedAllocator<std::uint8_t>>;
// A window picture in premultiplied BGRA kept as its rows' drawn runs: a
// scaled picture repeats each row, so this holds a fraction of the window's
// bytes, and the window is written from it in one pass (write_rows,
// window_pixels.hpp) instead of copied.
struct WindowRows {
    struct Row {
        std::uint64_t first = 0, count = 0;  // the run's columns; no run: the row is transparent
        std::uint64_t at = 0;                // where its pixels start in `pixels`
    };
    std::uint64_t width = 0;
    std::vector<Row> rows;
    WindowBytes pixels;
    PixelBox cleared;  // the gap, cleared over the rows

    std::size_t bytes() const { return rows.capacity() * sizeof(Row) + pixels.capacity(); }
};
// The one form a kept picture needs. Its rows: the same composition as
// write_premultiplied would make of it, the picture's `rgba` left empty, for
// a picture nothing is drawn on afterwards; `rows` is a previous picture's,
// to reuse. Or, with `straight` (a previous picture's buffer to draw into),
// the picture's own pixels instead (compose_crosshair's), for what is drawn
// on it afterwards.
// Given `frame`, a frame at scale 1 that no step changes and that lands on
// the window column for column is not composed: `frame` says where its
// pixels land (frame_window.hpp), the picture has no pixels and `rows` are
// left as they are. `frame->frame` is null otherwise.
CrosshairComposition compose_crosshair_kept(const CrosshairInputs& inputs, WindowRows& rows,
                                            std::optional<std::vector<std::uint8_t>> straight, FrameWindow* frame);

// The steps, in order, exposed for their own tests and the benchmark.

// 1. The visual centre of frame 0 in source pixel edges.
struct Anchor {
    double x = 0.0;
    double y = 0.0;
};
Anchor find_anchor(const RgbaFrame& frame0, std::uint32_t width, std::uint32_t height);
// 2. Thickness: dilate (dilation.hpp).
// 3. Every pixel with alpha keeps it and takes the mask's colour (frames
//    that are an animation are left as they are).
void apply_colour_mask(std::vector<std::uint8_t>& rgba, RgbaColor mask);
// 4. The picture one pixel larger on every side, over an outline of its 3 x 3 coverage.
std::vector<std::uint8_t> add_outline(const std::vector<std::uint8_t>& rgba, std::uint32_t width,
                                      std::uint32_t height, RgbaColor outline);
// The coverage alone, (width + 2) x (height + 2) alphas: the 3 x 3 maximum of
// the picture's alpha, which no colour changes.
std::vector<std::uint8_t> outline_coverage(const std::vector<std::uint8_t>& rgba, std::uint32_t width,
                                           std::uint32_t height);
// add_outline with the coverage already found.
std::vector<std::uint8_t> add_outline(const std::vector<std::uint8_t>& rgba, std::uint32_t width,
                                      std::uint32_t height, const std::vector<std::uint8_t>& coverage,
                                      RgbaColor outline);
// 1 to 4 together: the frame as the look changes it before placement, with
// the anchor in it. It borrows the frame while no step changes it, and the
// kept shape's dilated frame, so both must outlive it; the frames hold a
// picture of an allowed size.
struct PreparedFrame {
    const std::vector<std::uint8_t>* borrowed = nullptr;
    std::vector<std::uint8_t> owned;
    std::uint64_t width = 0, height = 0;
    Anchor anchor;
    std::uint64_t margin = 0;  // what the outline added on every side

    const std::vector<std::uint8_t>& rgba() const { return borrowed ? *borrowed : owned; }
};
PreparedFrame prepare_frame(const CrosshairFrames& frames, std::size_t frame_index, const CrosshairAppearance& look,
                            KeptShape* shape = nullptr);
// 5. The box of every opaque pixel of every frame as received; none when all are transparent.
std::optional<PixelBox> opaque_box(const CrosshairFrames& frames);
// 6. One axis's canvas: the scaled size, padded so that the box fits on both
//    sides of the anchor, then snapped.
AxisPlacement place_axis(double anchor, std::uint64_t box_min, std::uint64_t box_max, double scale,
                         std::uint64_t size);
// 7. The window's size, the canvas's offset in it, the anchor and the screen position.
struct WindowLayout {
    std::uint64_t width = 0, height = 0;
    std::int32_t canvas_x = 0, canvas_y = 0;
    double anchor_x = 0.0, anchor_y = 0.0;
    std::int32_t x = 0, y = 0;
};
WindowLayout lay_out_window(const AxisPlacement& x, const AxisPlacement& y, const RingSettings& ring,
                            const CrosshairAppearance& look, ScreenSize screen);
// 8. Nearest-neighbour resampling of the working picture (W x H, anchor in
//    it) into the window picture (sized by the layout), whose every byte is
//    written: the buffer may hold an earlier picture. Sets the extent.
struct WorkingPicture {
    const std::vector<std::uint8_t>& rgba;
    std::uint64_t width = 0, height = 0;
    Anchor anchor;
};
void resample(const WorkingPicture& work, const AxisPlacement& x, const AxisPlacement& y, const WindowLayout& layout,
              double scale, double opacity, CrosshairPicture& window);
// 9. Clears the square of the gap around the anchor.
void cut_gap(CrosshairPicture& window, double gap, double scale);

}  // namespace pexlor::overlay
