#pragma once
// Collects (left, right) sample pairs into back-to-back blocks of 2048 for
// the analyser. Sized once per capture attempt; accumulating allocates nothing.
#include <cstddef>
#include <vector>

#include "desktop/audio/spectrum_analyzer.hpp"

namespace pexlor::desktop::audio {

// 2048 zeros.
std::vector<float> new_capture_buffer();

struct AnalysisBlocks {
    std::vector<float> left = new_capture_buffer();
    std::vector<float> right = new_capture_buffer();
};

class BlockAccumulator {
public:
    // True when this pair completed a block, which is then in `blocks`
    // oldest sample first; the rings start over empty.
    bool accumulate(float left, float right, AnalysisBlocks& blocks);

private:
    std::vector<float> left_ = new_capture_buffer();
    std::vector<float> right_ = new_capture_buffer();
    std::size_t position_ = 0;
    std::size_t fill_ = 0;
};

}  // namespace pexlor::desktop::audio
