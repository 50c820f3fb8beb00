/*
 * Hands out the composed picture for one frame, from that frame's slot or newly made. A change of
 * inputs empties the slots. A picture that would pass the byte budget goes into one passing object
 * instead, and the next composition takes that object's buffers.
 */
#include "overlay/engine/composed_crosshairs.hpp"

#include <algorithm>
#include <cstring>

#include "overlay/engine/window_pixels.hpp"

namespace pexlor::overlay {

// Frames are compared by revision alone, so pixels changed under the same number would still give
// the old picture.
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
        // At least one slot, so index 0 exists even with no frames.
        by_frame_.assign(std::max<std::size_t>(in.frames.frames.size(), 1), std::nullopt);
        kept_bytes_ = 0;
    }
    // An index out of range shows frame 0, so it shares frame 0's picture.
    const std::size_t index = in.frame_index < in.frames.frames.size() ? in.frame_index : 0;
    auto& kept = by_frame_[index];
    if (kept) return *kept;
    const CrosshairInputs shown{in.frames, index, look_, ring_, screen_};
    std::vector<std::uint8_t> storage;
    if (auto* previous = std::get_if<CrosshairPicture>(&passing_.composition)) storage = std::move(previous->rgba);
    KeptCrosshair made{compose_crosshair(shown, std::move(storage)), std::move(passing_.bgra)};
    // The capacity taken from passing_ survives clear(), so resize() below can reuse it.
    made.bgra.clear();
    if (auto* picture = std::get_if<CrosshairPicture>(&made.composition); picture && !ring_.enabled) {
        made.bgra.resize(picture->rgba.size());
        write_premultiplied(*picture, made.bgra);
        // Swapping frees the memory; clear() would keep the capacity, which counts against the
        // budget below.
        std::vector<std::uint8_t>().swap(picture->rgba);
    }
    const auto* picture = std::get_if<CrosshairPicture>(&made.composition);
    const std::size_t bytes = made.bgra.capacity() + (picture ? picture->rgba.capacity() : 0);
    if (kept_bytes_ + bytes > budget_) {
        passing_ = std::move(made);
        return passing_;
    }
    kept_bytes_ += bytes;
    kept = std::move(made);
    return *kept;
}

}  // namespace pexlor::overlay
