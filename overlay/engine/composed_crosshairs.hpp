#pragma once
// Composed crosshair pictures kept from pass to pass. A composition depends
// only on the frames, the frame shown, the look, the ring's settings and the
// screen; while those stay the same, an animation's frames and a still
// crosshair under a moving ring are composed once and only presented after.
#include <cstddef>
#include <optional>
#include <vector>

#include "overlay/engine/crosshair_composition.hpp"

namespace pexlor::overlay {

class ComposedCrosshairs {
public:
    // Kept pictures of all frames together stay below this; a frame beyond
    // it is composed on every pass, into one reused buffer.
    static constexpr std::size_t kKeptBytes = std::size_t{256} << 20;

    // The composition for these inputs, kept from before or composed now.
    // Valid until the next call.
    const CrosshairComposition& get(const CrosshairInputs& inputs);

private:
    bool same_inputs(const CrosshairInputs& inputs) const;

    CrosshairFrames frames_;
    CrosshairAppearance look_;
    RingSettings ring_;
    ScreenSize screen_;
    bool have_inputs_ = false;
    std::vector<std::optional<CrosshairComposition>> by_frame_;
    std::size_t kept_bytes_ = 0;
    CrosshairComposition passing_;  // a frame over the budget
};

}  // namespace pexlor::overlay
