/*
 * Gathers stereo samples into two rings that share one write position and one fill count, and
 * hands both channels over together once 2048 pairs are in.
 */
#include "desktop/audio/block_accumulator.hpp"

#include <algorithm>

namespace pexlor::desktop::audio {

std::vector<float> new_capture_buffer() { return std::vector<float>(kFftSize, 0.0f); }

bool BlockAccumulator::accumulate(float left, float right, AnalysisBlocks& blocks) {
    left_[position_] = left;
    right_[position_] = right;
    position_ = (position_ + 1) % kFftSize;
    if (fill_ < kFftSize) ++fill_;
    if (fill_ < kFftSize) return false;
    // When full, position_ marks the oldest sample: the part from there to the end goes first, the
    // wrapped part after it.
    const auto copy_oldest_first = [this](const std::vector<float>& ring, std::vector<float>& block) {
        const auto split = ring.begin() + static_cast<std::ptrdiff_t>(position_);
        std::copy(ring.begin(), split, std::copy(split, ring.end(), block.begin()));
    };
    copy_oldest_first(left_, blocks.left);
    copy_oldest_first(right_, blocks.right);
    position_ = 0;
    fill_ = 0;
    return true;
}

}  // namespace pexlor::desktop::audio
