/*
 * Puts the radar panel on screen by choosing between hiding, keeping and redrawing it. A redraw
 * prepares the look if needed, draws the pass, then presents buffers.bgra, in that order.
 */
#include "overlay/radar/audio_radar.hpp"

#include <algorithm>

#include "core/common/numeric.hpp"
#include "overlay/radar/radar_pass.hpp"
#include "system/log/logging.hpp"

namespace pexlor::overlay {

void render_audio_radar(LayeredWindowPort& window, const AudioOverlay& audio, ScreenSize screen, RadarBuffers& buffers) {
    if (!audio.visible) {
        buffers.shown.hide(window);
        return;
    }
    const std::uint32_t W = radar::picture_side(audio);
    const double c = static_cast<double>(W) / 2.0;
    // The centre is clamped to the screen, not the panel: width 1920, posX 0.5 and W 200 give 960
    // - 100 = 860, while posX 0 gives -100.
    const auto x = core::round_to<std::int32_t>(static_cast<double>(screen.width) * std::clamp(audio.posX, 0.0, 1.0) - c);
    const auto y = core::round_to<std::int32_t>(static_cast<double>(screen.height) * std::clamp(audio.posY, 0.0, 1.0) - c);
    const RadarLook look = radar::look_of(audio);
    RadarMakings makings{look, x, y, audio.frame.left, audio.frame.right, audio.frame.direction};
    if (buffers.shown.shows(makings)) return;
    // A new frame or position alone does not prepare the look again.
    if (!buffers.cache.valid || buffers.cache.look != look) radar::prepare_look(buffers, audio, look);
    radar::draw_pass(buffers, audio);
    auto presented = window.present(x, y, W, W, buffers.bgra);
    if (buffers.shown.presented(presented, std::move(makings)))
        pexlor::log::logger("pexlor_overlay")->warn("audio overlay present failed: {}", presented.error());
}

}  // namespace pexlor::overlay
