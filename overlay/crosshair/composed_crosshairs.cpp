#include "overlay/crosshair/composed_crosshairs.hpp"

#include <algorithm>

namespace pexlor::overlay {

bool ComposedCrosshairs::same_inputs(const CrosshairInputs& in, std::uint64_t frames_revision) const {
    return have_inputs_ && frames_revision == frames_revision_ && in.appearance == look_ && in.ring == ring_ &&
           in.screen.width == screen_.width && in.screen.height == screen_.height;
}

const KeptCrosshair& ComposedCrosshairs::get(const CrosshairInputs& in, std::uint64_t frames_revision) {
    if (!same_inputs(in, frames_revision)) {
        frames_revision_ = frames_revision;
        look_ = in.appearance;
        ring_ = in.ring;
        screen_ = in.screen;
        have_inputs_ = true;
        // A new look is mostly the same size: a kept picture's buffers are drawn into again.
        for (auto& kept : by_frame_)
            if (kept) {
                passing_ = std::move(*kept);
                break;
            }
        by_frame_.assign(std::max<std::size_t>(in.frames.frames.size(), 1), std::nullopt);
        kept_bytes_ = 0;
    }
    // An index out of range shows frame 0, so it shares frame 0's picture.
    const std::size_t index = in.frame_index < in.frames.frames.size() ? in.frame_index : 0;
    auto& kept = by_frame_[index];
    if (kept) return *kept;
    if (!have_box_ || box_revision_ != frames_revision) {
        frames_box_ = opaque_box(in.frames);
        box_revision_ = frames_revision;
        have_box_ = true;
        shape_ = {};
    }
    const CrosshairInputs shown{in.frames, index, look_, ring_, screen_, &frames_box_, &shape_};
    KeptCrosshair made;
    if (!ring_.enabled) {
        // Nothing is drawn on it afterwards: composed straight into the window's form.
        made.rows = std::move(passing_.rows);
        made.composition = compose_crosshair_rows(shown, made.rows);
        if (!std::holds_alternative<CrosshairPicture>(made.composition)) made.rows = {};
    } else {
        // The ring is drawn on the picture's pixels, and only within its
        // reach: the rest of the window is written from rows like any other.
        std::vector<std::uint8_t> storage;
        if (auto* previous = std::get_if<CrosshairPicture>(&passing_.composition)) storage = std::move(previous->rgba);
        made.composition = compose_crosshair(shown, std::move(storage));
        made.rows = std::move(passing_.rows);
        if (!std::holds_alternative<CrosshairPicture>(made.composition) ||
            !std::holds_alternative<CrosshairPicture>(compose_crosshair_rows(shown, made.rows)))
            made.rows = {};
    }
    const auto* picture = std::get_if<CrosshairPicture>(&made.composition);
    const std::size_t bytes = made.rows.bytes() + (picture ? picture->rgba.capacity() : 0);
    if (kept_bytes_ + bytes > budget_) {
        passing_ = std::move(made);
        return passing_;
    }
    kept_bytes_ += bytes;
    kept = std::move(made);
    return *kept;
}

}  // namespace pexlor::overlay
