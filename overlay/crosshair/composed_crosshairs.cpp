#include "overlay/crosshair/composed_crosshairs.hpp"

#include <algorithm>
#include <cstring>

#include "overlay/crosshair/window_pixels.hpp"

namespace pexlor::overlay {

namespace {

// The picture's own pixels, when it holds them.
const CrosshairPicture* straight_picture(const KeptCrosshair& kept) {
    const auto* picture = std::get_if<CrosshairPicture>(&kept.composition);
    return picture && !picture->rgba.empty() ? picture : nullptr;
}

}  // namespace

void write_kept(const KeptCrosshair& kept, std::span<std::uint8_t> bgra) {
    if (kept.from_frame())
        write_frame_window(kept.frame, bgra);
    else if (const auto* picture = straight_picture(kept))
        write_premultiplied(*picture, {0, 0, picture->width, picture->height}, bgra);
    else
        write_rows(kept.rows, bgra);
}

void write_kept_within(const KeptCrosshair& kept, const PixelBox& box, std::span<std::uint8_t> bgra) {
    if (kept.from_frame())
        write_frame_window_within(kept.frame, box, bgra);
    else if (const auto* picture = straight_picture(kept))
        write_premultiplied(*picture, box, bgra);
    else
        write_rows_within(kept.rows, box, bgra);
}

void kept_straight_within(const KeptCrosshair& kept, const PixelBox& box, std::span<std::uint8_t> rgba) {
    if (kept.from_frame()) {
        frame_window_straight_within(kept.frame, box, rgba);
        return;
    }
    const auto* picture = straight_picture(kept);
    if (!picture || box.empty()) return;
    const std::size_t row_bytes = std::size_t{picture->width} * 4;
    const std::size_t x0 = std::min<std::size_t>(box.min_x, picture->width);
    const std::size_t left = x0 * 4, box_bytes = (std::clamp<std::size_t>(box.max_x, x0, picture->width) - x0) * 4;
    const std::size_t rows = std::min({box.max_y, std::size_t{picture->height}, rgba.size() / std::max<std::size_t>(row_bytes, 1),
                                       picture->rgba.size() / std::max<std::size_t>(row_bytes, 1)});
    for (std::size_t y = box.min_y; y < rows; ++y)
        std::memcpy(rgba.data() + y * row_bytes + left, picture->rgba.data() + y * row_bytes + left, box_bytes);
}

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
            if (kept && !kept->from_frame()) {
                passing_ = std::move(*kept);
                break;
            }
        passing_index_.reset();
        by_frame_.assign(std::max<std::size_t>(in.frames.frames.size(), 1), std::nullopt);
        kept_bytes_ = 0;
        kept_frames_ = 0;
    }
    // An index out of range shows frame 0, so it shares frame 0's picture.
    const std::size_t index = in.frame_index < in.frames.frames.size() ? in.frame_index : 0;
    // What a frame's picture is written from goes with the frames given now.
    const auto shown = [&](KeptCrosshair& kept) -> const KeptCrosshair& {
        if (kept.from_frame()) kept.frame.frame = &in.frames.frames[index].pixels;
        return kept;
    };
    auto& kept = by_frame_[index];
    if (kept) return shown(*kept);
    if (passing_index_ == index) return shown(passing_);
    if (!have_box_ || box_revision_ != frames_revision) {
        frames_box_ = opaque_box(in.frames);
        box_revision_ = frames_revision;
        have_box_ = true;
        shape_ = {};
    }
    const CrosshairInputs inputs{in.frames, index, look_, ring_, screen_, &frames_box_, &shape_};
    // The ring is drawn over the picture's own pixels, and the window is
    // written from them: one copy. Without it the picture is kept converted.
    std::optional<std::vector<std::uint8_t>> straight;
    if (ring_.enabled) {
        straight.emplace();
        if (auto* previous = std::get_if<CrosshairPicture>(&passing_.composition)) *straight = std::move(previous->rgba);
    }
    passing_index_.reset();
    KeptCrosshair made;
    made.rows = std::move(passing_.rows);
    made.composition = compose_crosshair_kept(inputs, made.rows, std::move(straight), &made.frame);
    ++compositions_;
    const auto* picture = std::get_if<CrosshairPicture>(&made.composition);
    if (!picture || made.from_frame() || ring_.enabled) made.rows = {};
    const auto bytes_of = [&] { return made.rows.bytes() + made.frame.bytes() + (picture ? picture->rgba.capacity() : 0); };
    // A frame written from the frame itself fits with its edges converted
    // on every pass where it would not with them kept.
    if (kept_bytes_ + bytes_of() > budget_ && made.from_frame()) std::vector<std::uint8_t>().swap(made.frame.converted);
    const std::size_t bytes = bytes_of();
    if (kept_bytes_ + bytes > budget_) {
        passing_ = std::move(made);
        passing_index_ = index;
        return passing_;
    }
    kept_bytes_ += bytes;
    ++kept_frames_;
    kept = std::move(made);
    return *kept;
}

}  // namespace pexlor::overlay
