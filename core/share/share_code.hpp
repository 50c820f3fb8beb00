#pragma once
// The share code: "PEXLOR1." and the URL-safe Base64 (no padding) of the
// compact CodePayload JSON, one PNG file per frame. Failures are sentences
// for the user; the importer never shows a decoder's own text.
#include <expected>
#include <string>
#include <string_view>

#include "core/store/records.hpp"
#include "core/store/store_ports.hpp"

namespace pexlor::core {

// Refuses what the importer would refuse for its size: more than 64 MiB of
// pixels over all frames, or a code longer than 4 MiB.
std::expected<std::string, std::string> export_share_code(const Profile& profile);

// The text as pasted: white space anywhere is ignored, a text that starts
// with `{` is a pasted crosshair file. Checks the length, then the payload's
// version, sizes, frame count and pixel total before any picture is decoded.
// The new profile takes its id and times from `ports`.
std::expected<Profile, std::string> import_share_code(std::string_view text,
                                                      const StorePorts& ports = system_store_ports());

}  // namespace pexlor::core
