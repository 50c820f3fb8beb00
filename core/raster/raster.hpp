#pragma once
// Pixel access and the drawing primitives. Every primitive changes pixels only
// through blend_pixel, so clipping and the blending rule are the same
// everywhere. Coordinates are sampled at the pixel itself: no half-pixel offset.
#include <cstdint>
#include <expected>
#include <string>

#include "core/raster/raster_types.hpp"

namespace pexlor::core {

// All pixels transparent black. Fails (instead of overflowing or throwing)
// when width * height * 4 bytes cannot be held in memory.
std::expected<Raster, std::string> create_raster(std::uint32_t width, std::uint32_t height);

// 0 outside the raster.
std::uint32_t get_pixel(const Raster& raster, std::int32_t x, std::int32_t y);
// Stores the word's bytes as they are, without blending; nothing outside.
void set_pixel(Raster& raster, std::int32_t x, std::int32_t y, std::uint32_t word);
// Source over destination in doubles; truncates rather than rounds.
void blend_pixel(Raster& raster, std::int32_t x, std::int32_t y, RgbaColor color);

void fill_rect(Raster& raster, double x, double y, double w, double h, RgbaColor color);
// Inclusive disc: a pixel at exactly the radius is drawn.
void fill_circle(Raster& raster, double cx, double cy, double radius, RgbaColor color);
void ring_circle(Raster& raster, double cx, double cy, double radius, double thickness, RgbaColor color);
void ring_square(Raster& raster, double cx, double cy, double size, double thickness, RgbaColor color);
// A row of discs with round ends; a pixel under several discs is blended once per disc.
void draw_line(Raster& raster, double x0, double y0, double x1, double y1, double thickness, RgbaColor color);
// Four arms from half the radius to the radius; the middle stays empty.
void draw_cross_arms(Raster& raster, double cx, double cy, double radius, double thickness, RgbaColor color);

// Same size, content moved by the rounded offsets; what leaves is lost.
Raster shift_raster(const Raster& raster, double dx, double dy);
// Nearest neighbour, pixel 0 samples pixel 0. Fails like create_raster when
// the new size cannot be held.
std::expected<Raster, std::string> scale_raster(const Raster& raster, double factor);

// Standard Base64 of the pixel bytes.
std::string raster_to_base64(const Raster& raster);

}  // namespace pexlor::core
