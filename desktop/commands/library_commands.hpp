#pragma once
// The crosshair library: saving, deleting and choosing profiles, and adding
// one from a picture or crosshair file the user picks. add_profile and the
// file routines serve the sharing and pointer commands too.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/store/records.hpp"
#include "core/store/store_ports.hpp"
#include "desktop/common/text_pieces.hpp"

namespace pexlor::desktop {

class CommandCall;
class Shell;

void handle_profile_save(CommandCall& call);
void handle_profile_delete(CommandCall& call);
void handle_profile_set_active(CommandCall& call);
void handle_profile_add_image(CommandCall& call);
void handle_profile_add_file(CommandCall& call);

// Appends (a fresh id) and activates the profile, writes the store, re-syncs
// the overlay and publishes; answers the profile as stored, as JSON text.
TextPieces add_profile(Shell& shell, core::Profile profile);

// A GIF (by its content) becomes an animated profile, anything else a still
// one fitted into 512 x 512.
std::expected<core::Profile, std::string> decode_image_file(std::span<const std::uint8_t> bytes, std::string name,
                                                            const core::StorePorts& ports = core::system_store_ports());
std::expected<core::Profile, std::string> read_import_file(const std::filesystem::path& path, std::string name,
                                                           const core::StorePorts& ports = core::system_store_ports());

std::string default_crosshair_name();

}  // namespace pexlor::desktop
