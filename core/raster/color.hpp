#pragma once
// Colour texts and the premultiplied BGRA that layered windows take.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/raster/raster_types.hpp"

namespace pexlor::core {

// "#rrggbbaa", "#rrggbb" or "#rgb" after trimming White_Space and any number
// of leading '#'. None for anything else; callers put their default in place.
std::optional<RgbaColor> parse_hex_color(std::string_view text);

// RGBA groups to B', G', R', a' with a' = round(A * opacity) in 0..=255 and
// each colour byte multiplied by a'. The input is a whole number of groups.
std::vector<std::uint8_t> to_premultiplied_bgra(std::span<const std::uint8_t> rgba, double opacity);
// The same bytes into `out`, resized to rgba.size(). A caller converting every
// frame keeps one buffer: a fresh multi-megabyte buffer per frame costs far
// more in page faults than the conversion itself.
void to_premultiplied_bgra_into(std::span<const std::uint8_t> rgba, double opacity, std::vector<std::uint8_t>& out);
// The same bytes straight into memory someone else owns (a window's pixels);
// `out` holds as many bytes as `rgba`.
void to_premultiplied_bgra_into(std::span<const std::uint8_t> rgba, double opacity, std::span<std::uint8_t> out);

// Every alpha at `opacity`: round(a * opacity), held to 0..255 (NaN gives 0).
// The conversion below and the crosshair's composition take a pixel's alpha
// from it, so a picture and its window agree at any opacity.
std::array<std::uint8_t, 256> alphas_at(double opacity);

// The same conversion at one opacity for many pieces of a picture: the
// alphas it gives are worked out once, not for every piece.
class PremultipliedBgraWriter {
public:
    explicit PremultipliedBgraWriter(double opacity);
    // Converts min(rgba.size(), out.size()) bytes.
    void write(std::span<const std::uint8_t> rgba, std::span<std::uint8_t> out) const;

private:
    bool full_opacity_;
    std::array<std::uint8_t, 256> alpha_of_{};
};

}  // namespace pexlor::core
