#pragma once
// Composed crosshair pictures kept from pass to pass. A composition depends
// only on the frames, the frame shown, the look, the ring's settings and the
// screen; while those stay the same, an animation's frames and a still
// crosshair under a moving ring are composed once and only presented after.
// The frames are known by their revision (revised_frames.hpp), never
// compared or copied.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "overlay/crosshair/crosshair_composition.hpp"
#include "overlay/crosshair/frame_window.hpp"

namespace pexlor::overlay {

struct KeptCrosshair {
    // One form makes the window's bytes (write_kept): `frame` from the frame
    // itself; without the ring, nothing being drawn on the picture
    // afterwards, its `rows` kept converted; with the ring, the picture's
    // own pixels, which the ring is drawn over too.
    CrosshairComposition composition;
    WindowRows rows;
    FrameWindow frame;

    bool from_frame() const { return frame.frame != nullptr; }
};

// Every byte of the window (its width * height * 4).
void write_kept(const KeptCrosshair& kept, std::span<std::uint8_t> bgra);
// The same bytes within `box` alone, the rest of `bgra` left as it is.
void write_kept_within(const KeptCrosshair& kept, const PixelBox& box, std::span<std::uint8_t> bgra);
// The picture's straight RGBA within `box`, into `rgba` of the window's
// size: what the ring is drawn over. For a picture composed with the ring on.
void kept_straight_within(const KeptCrosshair& kept, const PixelBox& box, std::span<std::uint8_t> rgba);

class ComposedCrosshairs {
public:
    // Kept pictures of all frames together stay below this; a frame beyond
    // it is composed once each time it is shown, into one reused picture.
    // The overlay holds the frames themselves already: keeping every
    // picture of the largest animation (200 of 256², 52 MB) would hold its
    // pixels twice. A frame written from the frame itself keeps no pixels.
    static constexpr std::size_t kKeptBytes = std::size_t{16} << 20;

    explicit ComposedCrosshairs(std::size_t kept_bytes = kKeptBytes) : budget_(kept_bytes) {}

    // The composition for these inputs, kept from before or composed now;
    // `frames_revision` names `inputs.frames`: other frames under the same
    // revision would be given the old pictures. Valid until the next call.
    const KeptCrosshair& get(const CrosshairInputs& inputs, std::uint64_t frames_revision);

    std::size_t budget() const { return budget_; }
    // The frames whose pictures are kept, for the current inputs.
    std::size_t kept_frames() const { return kept_frames_; }
    // Every composition made so far.
    std::size_t compositions() const { return compositions_; }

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
    std::size_t kept_frames_ = 0;
    std::size_t compositions_ = 0;
    // A frame over the budget, shown again without composing while the
    // frame and the inputs stay (a ring step), and its buffers reused for the next.
    KeptCrosshair passing_;
    std::optional<std::size_t> passing_index_;
    // The box of every frame, found once per frames revision: a new look
    // or another frame of an animation needs the same box.
    std::optional<PixelBox> frames_box_;
    std::uint64_t box_revision_ = 0;
    bool have_box_ = false;
    // Under the same revision: a new look of the same thickness draws on the last shape.
    KeptShape shape_;
};

}  // namespace pexlor::overlay
