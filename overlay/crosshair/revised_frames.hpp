#pragma once
// The crosshair's frames with a revision that changes whenever they are
// replaced, so a cache of their compositions checks one number instead of
// comparing megabytes of pixels every pass. The frames can only be replaced
// as a whole: there is no way to change a pixel without a new revision.
#include <cstdint>

#include "overlay/messages/overlay_payloads.hpp"

namespace pexlor::overlay {

class RevisedFrames {
public:
    RevisedFrames() = default;
    RevisedFrames(const RevisedFrames&) = default;  // the same pixels keep their revision
    RevisedFrames& operator=(const RevisedFrames&) = default;
    // What is moved from is left empty, at the empty frames' revision.
    RevisedFrames(RevisedFrames&& other) noexcept;
    RevisedFrames& operator=(RevisedFrames&& other) noexcept;

    // Takes new frames under a revision no other frames in this process had.
    RevisedFrames& operator=(CrosshairFrames frames);

    const CrosshairFrames& operator*() const { return frames_; }
    const CrosshairFrames* operator->() const { return &frames_; }
    // 0 for the frames made empty; every replacement draws a fresh one.
    std::uint64_t revision() const { return revision_; }

private:
    CrosshairFrames frames_;
    std::uint64_t revision_ = 0;
};

}  // namespace pexlor::overlay
