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

#include "overlay/engine/dilation.hpp"
#include "overlay/engine/overlay_payloads.hpp"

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

struct ScreenSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Straight-alpha RGBA window picture, anchor in window coordinates and the
// window's screen position.
struct CrosshairPicture {
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    double anchor_x = 0.0;
    double anchor_y = 0.0;
};

// The largest picture a window is given: a side of 16384 px, 64 Mpx in all.
inline constexpr std::uint64_t kMaxPictureSide = 16384;
inline constexpr std::uint64_t kMaxPicturePixels = 64ull * 1024 * 1024;
bool picture_size_allowed(std::uint64_t width, std::uint64_t height);

struct CrosshairHidden {};
struct CrosshairTooLarge {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
};
using CrosshairComposition = std::variant<CrosshairHidden, CrosshairTooLarge, CrosshairPicture>;

struct CrosshairInputs {
    const CrosshairFrames& frames;
    std::size_t frame_index = 0;
    const CrosshairAppearance& appearance;
    const RingSettings& ring;  // only the room it needs; the ring is drawn afterwards
    ScreenSize screen;
};

// Everything up to and including the gap; the ring and the conversion for
// the window follow in the renderer.
CrosshairComposition compose_crosshair(const CrosshairInputs& inputs);

// The steps, exposed for their own tests and the benchmark.
struct Anchor {
    double x = 0.0;
    double y = 0.0;
};
Anchor find_anchor(const RgbaFrame& frame0, std::uint32_t width, std::uint32_t height);

}  // namespace pexlor::overlay
