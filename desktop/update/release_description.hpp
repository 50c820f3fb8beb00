#pragma once
// The update server's answer to a check: a JSON release description, and
// what the updater takes from it for this platform.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pexlor::desktop {

// This build's installer kind, the third part of the platform name.
inline constexpr std::string_view kInstallerKind = "nsis";

struct AvailableUpdate {
    std::string version;          // offered
    std::string current_version;  // running
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    std::string url;
    std::string signature;
    nlohmann::json raw;
};

// windows-x86_64-nsis, then windows-x86_64; `url` and `signature` at the top
// when there is no `platforms`. Errors name what is missing.
std::expected<AvailableUpdate, std::string> read_release_description(std::string_view text,
                                                                      std::string_view current_version);

}  // namespace pexlor::desktop
