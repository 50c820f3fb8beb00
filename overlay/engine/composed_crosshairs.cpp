#include "overlay/engine/composed_crosshairs.hpp"

namespace pexlor::overlay {

bool ComposedCrosshairs::same_inputs(const CrosshairInputs& in) const {
    return have_inputs_ && in.appearance == look_ && in.ring == ring_ && in.screen.width == screen_.width &&
           in.screen.height == screen_.height && in.frames == frames_;
}

const CrosshairComposition& ComposedCrosshairs::get(const CrosshairInputs& in) {
    if (!same_inputs(in)) {
        frames_ = in.frames;
        look_ = in.appearance;
        ring_ = in.ring;
        screen_ = in.screen;
        have_inputs_ = true;
        by_frame_.assign(std::max<std::size_t>(in.frames.frames.size(), 1), std::nullopt);
        kept_bytes_ = 0;
    }
    // An index out of range shows frame 0, so it shares frame 0's picture.
    const std::size_t index = in.frame_index < in.frames.frames.size() ? in.frame_index : 0;
    auto& kept = by_frame_[index];
    if (kept) return *kept;
    const CrosshairInputs shown{frames_, index, look_, ring_, screen_};
    std::vector<std::uint8_t> storage;
    if (auto* previous = std::get_if<CrosshairPicture>(&passing_)) storage = std::move(previous->rgba);
    CrosshairComposition composed = compose_crosshair(shown, std::move(storage));
    const auto* picture = std::get_if<CrosshairPicture>(&composed);
    const std::size_t bytes = picture ? picture->rgba.capacity() : 0;
    if (kept_bytes_ + bytes > kKeptBytes) {
        passing_ = std::move(composed);
        return passing_;
    }
    kept_bytes_ += bytes;
    kept = std::move(composed);
    return *kept;
}

}  // namespace pexlor::overlay
