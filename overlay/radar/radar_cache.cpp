#include "overlay/radar/radar_cache.hpp"

#include <cstring>
#include <span>

#include "core/raster/raster.hpp"

namespace pexlor::overlay {

void OnClearBgra::learn(std::uint8_t alpha, const core::PremultipliedBgraWriter& writer) {
    core::Raster clear{std::vector<std::uint8_t>(4, 0), 1, 1};
    core::blend_pixel(clear, 0, 0, colour_ | (static_cast<core::RgbaColor>(alpha) << 24));
    std::uint8_t out[4];
    writer.write(clear.pixels, out);
    std::memcpy(&values_[alpha], out, 4);
    known_[alpha] = true;
}

OnClearBgra& RadarCache::on_clear_for(core::RgbaColor colour) {
    // Colours come from a line of at most 256 steps; a look that somehow
    // yields more starts over rather than grow without end.
    if (on_clear.size() >= 4096) on_clear.clear();
    return on_clear.try_emplace(colour & 0x00FFFFFFu, colour).first->second;
}

}  // namespace pexlor::overlay
