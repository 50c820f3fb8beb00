#pragma once
// Our own file pexlor.txt in Equalizer APO's config folder, and the marked
// include block that makes config.txt read it. config.txt is handled as raw
// bytes: outside the block it stays byte for byte as the user wrote it.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/audio/apo_ports.hpp"
#include "desktop/audio/audio_status.hpp"

namespace pexlor::desktop::audio {

inline constexpr std::string_view kIncludeBlock = "# >>> Pexlor Audio\nInclude: pexlor.txt\n# <<< Pexlor Audio\n";
inline constexpr std::string_view kStartMarker = "# >>> Pexlor Audio";
inline constexpr std::string_view kEndMarker = "# <<< Pexlor Audio";
inline constexpr std::string_view kNeutralConfig = "Preamp: 0 dB\n";

struct ApoPaths {
    std::string config_dir;
    std::string config_txt;
    std::string include_file;
    std::string backup_file;
};

// None without a configPath.
std::optional<ApoPaths> apo_paths(const ApoStatus& status);

using FileOutcome = std::expected<void, std::string>;

// Through the temporary sibling ".{name}.{pid}.tmp" and a one-step replace.
// No failure leaves the temporary file, or loses the old content.
FileOutcome write_atomic(ApoFilePort& files, const std::string& target, std::string_view bytes);
// A missing file reads as empty.
std::expected<std::string, std::string> read_config_text(ApoFilePort& files, const std::string& path);
FileOutcome write_config_file(ApoFilePort& files, const ApoPaths& paths, std::string_view bytes);
// The previous pexlor.txt goes to pexlor.txt.bak first.
FileOutcome write_own_config(ApoFilePort& files, const ApoPaths& paths, std::string_view text);
FileOutcome ensure_include(ApoFilePort& files, const ApoPaths& paths);
// Cuts the first block and leaves pexlor.txt neutral.
FileOutcome remove_include(ApoFilePort& files, const ApoPaths& paths);

}  // namespace pexlor::desktop::audio
