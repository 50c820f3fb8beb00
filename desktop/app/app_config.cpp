/*
 * Assembles the application context from compiled-in values: identity, version, content policy,
 * updater settings, embedded assets and page script. The configuration is made first, and the
 * package details are then derived from it, so the name and version have one source. The window
 * icon is the one part obtained through a caller's function, and start-up can go on without it.
 */
#include "desktop/app/app_config.hpp"

#include <charconv>

#include "desktop/app/about.hpp"
#include "system/log/logging.hpp"

namespace pexlor::desktop {
namespace {

// The update host and its signing key are the build's (PEXLOR_UPDATE_ENDPOINT
// and PEXLOR_UPDATE_PUBKEY in CMake); the key's secret half is held by
// whoever signs the packages, never by the program, its build or CI.
constexpr std::string_view kUpdateEndpoint = PEXLOR_UPDATE_ENDPOINT;
constexpr std::string_view kUpdatePublicKey = PEXLOR_UPDATE_PUBKEY;

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
    SemanticVersion version;
    unsigned* parts[] = {&version.major, &version.minor, &version.patch};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto end = i < 2 ? text.find('.') : text.size();
        // An end of 0 is an empty part, as in ".1.2" or "1.2.".
        if (end == std::string_view::npos || end == 0) return std::nullopt;
        const auto piece = text.substr(0, end);
        const auto [rest, error] = std::from_chars(piece.data(), piece.data() + piece.size(), *parts[i]);
        // The whole piece must be consumed, which refuses "3-beta". A sign or a number too large
        // for unsigned is reported as an error.
        if (error != std::errc() || rest != piece.data() + piece.size()) return std::nullopt;
        text.remove_prefix(i < 2 ? end + 1 : end);
    }
    return version;
}

AppConfig app_config() {
    return {
        .product_name = std::string(kProgramName),
        .version = std::string(kProgramVersion),
        .identifier = "app.pexlor.desktop",
        .content_security_policy = std::string(kContentSecurityPolicy),
        .plugins = {{"updater",
                     {{"endpoints", {std::string(kUpdateEndpoint)}},
                      {"pubkey", std::string(kUpdatePublicKey)},
                      {"windows", {{"installMode", "passive"}}}}}},
    };
}

std::string window_title(const AppContext& context) { return context.config.product_name + " v" + context.config.version; }

AppContext generate_app_context(const std::function<std::optional<WindowIcon>()>& load_icon) {
    AppContext context;
    context.config = app_config();
    // The version is a compile-time constant of three numbers.
    context.package = {.name = context.config.product_name,
                       .version = parse_semantic_version(context.config.version).value_or(SemanticVersion{}),
                       .crate_name = "pexlor-desktop",
                       .description = "Crosshair and on-screen tools overlay for PC games"};
    // Only the address is kept, so the table must outlive the context.
    context.assets = &frontend_assets();
    // An empty function counts as no icon; either way the result is a warning, not a failure.
    context.default_window_icon = load_icon ? load_icon() : std::nullopt;
    if (!context.default_window_icon) log::logger("pexlor_desktop")->warn("could not load the application icon");
    context.page_api = std::string(page_api_script());
    return context;
}

}  // namespace pexlor::desktop
