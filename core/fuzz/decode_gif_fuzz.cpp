// GIFs from other people: every result keeps the limits and every frame is
// one whole canvas.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/common/base64.hpp"
#include "core/fuzz/picture_fuzz_checks.hpp"
#include "core/gif/gif_decode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pexlor::core;
    const auto animation = decode_gif({data, size});
    if (!animation) {
        if (animation.error().empty()) std::abort();
        return 0;
    }
    // Widened before multiplying, so the product of two 32-bit sizes cannot wrap and slip under
    // the limit.
    const std::uint64_t area = std::uint64_t{animation->width} * animation->height;
    if (area == 0 || area > kMaxGifScreenArea || animation->frames.empty() || animation->frames.size() > kMaxGifFrames) std::abort();
    for (const auto& frame : animation->frames) {
        const auto bytes = base64_decode(frame.pixels);
        // Four RGBA bytes per canvas pixel, so a 2 x 3 canvas needs 24 bytes in each frame. A zero
        // delay is a failure because the decoder turns a stored 0 into 100 ms.
        if (!bytes || bytes->size() != area * 4 || frame.delay == 0) std::abort();
        fuzz::observe(*bytes);
    }
    return 0;
}
