#pragma once
// The built-in crosshair library (ten drawn shapes, fourteen pictures) and
// the start-up migration that installs and refreshes it.
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/raster/raster_types.hpp"
#include "core/raster/shapes.hpp"
#include "core/store/records.hpp"
#include "core/store/store_data.hpp"
#include "core/store/store_ports.hpp"

namespace pexlor::core {

struct BuiltinShape {
    std::string_view key;
    std::string_view name;
    ShapeParams params;
};

// In library order, each drawn in opaque white on 64 x 64.
inline constexpr std::array<BuiltinShape, 10> builtin_shapes{{
    {"cross", "Cross", {14, 1, 2}},
    {"tcross", "T-shaped", {14, 1, 2}},
    {"diagonal", "Diagonal cross", {14, 1, 2}},
    {"chevron", "Chevron", {14, 1, 4}},
    {"ray3", "3-ray", {14, 1, 3}},
    {"dots2", "2 dots", {8, 2, 0}},
    {"dot", "Dot", {3, 1, 0}},
    {"circle", "Circle", {10, 1, 0}},
    {"square", "Square", {9, 1, 0}},
    {"predator", "Predator", {10, 2, 0}},
}};

inline constexpr std::uint32_t current_defaults_version = 2;

// A new still profile: fresh id, both timestamps from one clock reading.
Profile profile_from_raster(std::string name, Raster raster, const StorePorts& ports = system_store_ports());

// A picture built-in from its PNG bytes. The error names the picture and
// gives the decoder's text: the program's own assets are damaged.
std::expected<Profile, std::string> builtin_picture_profile(std::string_view name, std::span<const std::uint8_t> png,
                                                            const StorePorts& ports = system_store_ports());

// The fourteen picture built-ins, freshly decoded, in library order. Fails
// only when an embedded picture does not decode; start-up stops on that.
std::expected<std::vector<Profile>, std::string> default_preset_profiles(
    const StorePorts& ports = system_store_ports());

// The whole library: the ten drawn built-ins, then the fourteen pictures.
std::expected<std::vector<Profile>, std::string> default_shape_profiles(
    const StorePorts& ports = system_store_ports());

// The start-up migration: fills an empty library, replaces the old
// six-profile library (only below version 2), adds the missing pictures and
// refreshes the built-ins of an earlier version, records version 2 and
// repairs `activeProfileId`. Gives whether it changed `data`; fails only as
// the builders above do.
std::expected<bool, std::string> ensure_default_profiles(StoreData& data,
                                                         const StorePorts& ports = system_store_ports());

}  // namespace pexlor::core
