#pragma once
// Composed crosshair pictures kept from pass to pass. A composition depends
// only on the frames, the frame shown, the look, the ring's settings and the
// screen; while those stay the same, an animation's frames and a still
// crosshair under a moving ring are composed once and only presented after.
// The frames are known by their revision (revised_frames.hpp), never
// compared or copied.
#include <cstddef>
#include <optional>
#include <vector>

#include "overlay/crosshair/crosshair_composition.hpp"

namespace pexlor::overlay {

struct KeptCrosshair {
    // Kept converted: `rows` make the window's bytes (write_rows). Without
    // the ring nothing is drawn on the picture afterwards, so it holds no
    // pixels of its own; with the ring it holds them too, for the ring's box.
    CrosshairComposition composition;
    WindowRows rows;
};

class ComposedCrosshairs {
public:
    // Kept pictures of all frames together stay below this; a frame beyond
    // it is composed on every pass, into one reused buffer. The overlay
    // holds the frames themselves already: keeping every picture of the
    // largest animation (200 of 256², 52 MB) would hold its pixels twice,
    // where composing one again costs about 0.2 ms a pass.
    static constexpr std::size_t kKeptBytes = std::size_t{16} << 20;

    explicit ComposedCrosshairs(std::size_t kept_bytes = kKeptBytes) : budget_(kept_bytes) {}

    // The composition for these inputs, kept from before or composed now;
    // `frames_revision` names `inputs.frames`: other frames under the same
    // revision would be given the old pictures. Valid until the next call.
    const KeptCrosshair& get(const CrosshairInputs& inputs, std::uint64_t frames_revision);

private:
    bool same_inputs(const CrosshairInputs& inputs, std::uint64_t frames_revision) const;

    std::uint64_t frames_revision_ = 0;
    CrosshairAppearance look_;
    RingSettings ring_;
    ScreenSize screen_;
    bool have_inputs_ = false;
    std::vector<std::optional<KeptCrosshair>> by_frame_;
    std::size_t budget_;
    std::size_t kept_bytes_ = 0;
    KeptCrosshair passing_;  // a frame over the budget
    // The box of every frame, found once per frames revision: a new look
    // or another frame of an animation needs the same box.
    std::optional<PixelBox> frames_box_;
    std::uint64_t box_revision_ = 0;
    bool have_box_ = false;
    // Under the same revision: a new look of the same thickness draws on the last shape.
    KeptShape shape_;
};

}  // namespace pexlor::overlay
