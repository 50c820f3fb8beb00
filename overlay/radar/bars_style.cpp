/*
 * Turns the frame's left and right levels into upright lines mirrored about the centre, rising
 * from the base line by up to 0.82 of R.
 */
#include "overlay/radar/bars_style.hpp"

namespace pexlor::overlay::radar {

std::vector<DotLine> bars_style_lines(const AudioOverlay& audio, const Panel& p) {
    const double c = p.c;
    std::vector<DotLine> lines{{c - p.R, c, c + p.R, c, 0.25, p.base, 60}};
    // With R = 104 the step is 3, so bars stand 1.5 to 94.5 from the centre, inside R - 8.
    const double step = (p.R - 8.0) / 32.0;
    for (std::size_t i = 0; i < 32; ++i) {
        const double offset = (static_cast<double>(i) + 0.5) * step;
        for (const bool right : {false, true}) {
            const float v = band_group_value(right ? audio.frame.right : audio.frame.left, i, 32);
            const double x = right ? c + offset : c - offset;
            lines.push_back({x, c, x, c - static_cast<double>(v) * p.R * 0.82, 1.5625, colour_for(p.base, p.accent, v), 255});
        }
    }
    return lines;
}

}  // namespace pexlor::overlay::radar
