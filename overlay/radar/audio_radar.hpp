#pragma once
// The audio radar panel: a W x W picture of the latest frame in one of three
// styles, with the direction arrow and the centre dot, and its presentation.
#include "overlay/messages/overlay_payloads.hpp"
#include "overlay/picture/window_picture.hpp"
#include "overlay/platform/overlay_ports.hpp"
#include "overlay/radar/radar_cache.hpp"
#include "overlay/radar/radar_drawing.hpp"
#include "overlay/radar/radar_geometry.hpp"

namespace pexlor::overlay {

// Hides the window when the radar is off; otherwise draws, converts and
// presents the panel centred on (posX, posY) of the screen.
void render_audio_radar(LayeredWindowPort& window, const AudioOverlay& audio, ScreenSize screen, RadarBuffers& buffers);

}  // namespace pexlor::overlay
