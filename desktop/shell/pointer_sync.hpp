#pragma once
// The `cursor` settings section turned into the system pointer: built from a
// preset or a profile, handed to the pointer service, skipped when the same
// design is in place, undone when the feature is turned off. A failure turns
// the feature off, saves, and tells the user.
//
// Every entry point holds the Shell's pointer_sync_lock for its whole run and
// reads `enabled` inside it, so an apply that started before a turn-off
// cannot put the custom pointer back afterwards.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cursor/cursor_types.hpp"
#include "core/store/cursor_settings.hpp"
#include "core/store/records.hpp"
#include "system/cursor/cursor_service.hpp"

namespace pexlor::desktop {

class Shell;

// Applies (enabled) or restores (disabled). Unforced, a design whose
// signature is already in place is not applied again.
void apply_cursor(Shell& shell, bool force);
// Start-up: apply_cursor, forced.
void sync_cursor(Shell& shell);
// Turns the feature off and restores the system pointer; true when a
// replaced pointer was put back.
std::expected<bool, std::string> restore_cursor(Shell& shell);
// Exit clean-up: the system pointer back; the settings are left as they are.
void restore_cursor_on_exit(Shell& shell);

// What an apply hands over, and its signature.
struct CursorBuild {
    system::CursorPayload payload;
    std::uint64_t signature = 0;
};

// The pictures for the section at the metrics' sizes. `profile` is the one
// `profileId` names (null: none). The error is the cause, without the
// "Could not build" lead.
std::expected<CursorBuild, std::string> build_cursor(const core::CursorSettings& cursor, const core::Profile* profile,
                                                     const system::CursorMetrics& metrics);
// Without a source: the preset drawn at `size`; with one: a copy of it.
std::expected<core::CursorSource, std::string> profile_cursor_frames(const std::optional<core::CursorSource>& source,
                                                                     std::string_view preset, std::uint32_t size);
// The further sizes of a still pointer: windowsSize, 16, 24, 32, 48, 64 and
// 96 that are at least 16 and below the main size, ascending, each once.
std::vector<std::uint32_t> cursor_variant_sizes(std::uint32_t windows_size, std::uint32_t main_size);
// SipHash-1-3 (zero key) of the section's compact store text, a 0xFF byte,
// and the payload's sizes, delays, hotspots and pictures.
std::uint64_t cursor_signature(const core::CursorSettings& cursor, const system::CursorPayload& payload);

}  // namespace pexlor::desktop
