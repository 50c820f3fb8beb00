#pragma once
// The magnifier lens: a round or square patch showing the captured window
// zoomed in, bilinearly filtered, with an optional ring.
#include <optional>
#include <variant>

#include "core/raster/raster_types.hpp"
#include "overlay/magnifier/magnifier_capture.hpp"

namespace pexlor::overlay {

struct LensDrawing {
    std::int32_t x = 0;  // where the picture's top-left corner goes on the screen
    std::int32_t y = 0;
    core::Raster picture;  // straight RGBA, W x W
};

struct LensTooLarge {
    std::uint64_t side = 0;
};

std::variant<LensDrawing, LensTooLarge> draw_lens(const MagnifierSettings& settings, LensCentre centre,
                                                  const LensPicture& lens);

}  // namespace pexlor::overlay
