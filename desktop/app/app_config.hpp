#pragma once
// What the program is built with, as opposed to what the user sets: its
// identity and version, the updater's endpoint and key, the embedded front
// end and the default window icon. Nothing here is read from disk.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "desktop/app/startup_services.hpp"
#include "desktop/host/asset_table.hpp"

namespace pexlor::desktop {

struct SemanticVersion {
    unsigned major = 0, minor = 0, patch = 0;
    friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

// "1.1.7"; none unless three plain numbers.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::string content_security_policy;
    nlohmann::json plugins;  // {"updater": {"endpoints", "pubkey", "windows"}}
};

struct PackageInfo {
    std::string name;
    SemanticVersion version;
    std::string crate_name;
    std::string description;
};

struct AppContext {
    AppConfig config;
    PackageInfo package;
    const AssetTable* assets = nullptr;
    std::optional<WindowIcon> default_window_icon;
    std::string page_api;
};

inline constexpr std::string_view kWindowLabel = "main";

AppConfig app_config();
// "Pexlor v1.1.7".
std::string window_title(const AppContext& context);

// Builds the context from the compiled-in tables; `load_icon` reads the
// program's icon resource (none when it cannot be loaded).
AppContext generate_app_context(const std::function<std::optional<WindowIcon>()>& load_icon);

}  // namespace pexlor::desktop
