#pragma once
// A crosshair profile or a preset turned into a square mouse pointer.
#include <expected>
#include <string>

#include "core/cursor/cursor_types.hpp"
#include "core/store/records.hpp"

namespace pexlor::core {

// The profile's frames once it passes the pointer limits: sides 1 .. 1024,
// at most 200 animation frames and 16000000 pixels over all frames.
std::expected<CursorSource, std::string> cursor_source_from_profile(const Profile& profile);

// Every frame fitted into the square of the clamped size, with the optional
// outline under it and the opacity applied; fails when nothing is visible.
std::expected<CursorImage, std::string> build_cursor_frames(const CursorSource& source,
                                                            const CursorBuildOptions& options);

}  // namespace pexlor::core
