#pragma once
// A shown radar of one fixed look, for the suites and benchmarks that draw
// one: the look the drawn-bytes digests and the benchmarks' figures were
// taken with. The program's look is the desktop's, filled from the store.
#include "overlay/messages/overlay_payloads.hpp"

namespace pexlor::overlay {

inline AudioOverlay shown_radar() {
    AudioOverlay audio;
    audio.visible = true;
    audio.posX = 0.5;
    audio.posY = 0.12;
    audio.size = 220.0;
    audio.opacity = 0.85;
    audio.slices = 12;
    audio.sectorBars = 5;
    audio.colour = kOpaqueWhite;
    audio.accentColour = 0xFFBCE55Eu;
    audio.centerDot = true;
    audio.style = static_cast<std::uint8_t>(RadarStyle::radar);
    return audio;
}

}  // namespace pexlor::overlay
