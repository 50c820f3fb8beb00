#pragma once
// A crosshair as a file of its own (.pexlor): the profile's name, size,
// pixel text and animation exactly as stored, as pretty JSON.
#include <expected>
#include <string>
#include <string_view>

#include "core/store/records.hpp"
#include "core/store/store_ports.hpp"

namespace pexlor::core {

std::string export_crosshair_file(const Profile& profile);

// The file's whole text. Besides the format's checks it refuses a text over
// 64 MiB, still pixels over 64 MiB and more than 512 frames ("The crosshair
// file is too large."), and frames that profile_frames cannot decode (with
// its message), so an imported crosshair can always be shown. The new
// profile takes its id and times from `ports`.
std::expected<Profile, std::string> import_crosshair_file(std::string_view text,
                                                          const StorePorts& ports = system_store_ports());

}  // namespace pexlor::core
