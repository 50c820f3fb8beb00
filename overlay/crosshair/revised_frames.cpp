#include "overlay/crosshair/revised_frames.hpp"

#include <atomic>
#include <utility>

namespace pexlor::overlay {
namespace {

// Process-wide, so two states that each replaced their frames once never
// share a revision in one cache.
std::uint64_t next_revision() {
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

RevisedFrames::RevisedFrames(RevisedFrames&& other) noexcept
    : frames_(std::exchange(other.frames_, {})), revision_(std::exchange(other.revision_, 0)) {}

RevisedFrames& RevisedFrames::operator=(RevisedFrames&& other) noexcept {
    if (this != &other) {
        frames_ = std::exchange(other.frames_, {});
        revision_ = std::exchange(other.revision_, 0);
    }
    return *this;
}

RevisedFrames& RevisedFrames::operator=(CrosshairFrames frames) {
    frames_ = std::move(frames);
    revision_ = next_revision();
    return *this;
}

}  // namespace pexlor::overlay
