/*
 * Turns the release JSON into an AvailableUpdate, refusing it at the first required field that is
 * absent or not a string. Version and notes come from the top level, while URL and signature come
 * from one place together: the platform entry if platforms is present, otherwise the top level.
 */
#include "desktop/update/release_description.hpp"

#include <fmt/format.h>

#include "core/json/reader.hpp"
#include "desktop/update/semantic_version.hpp"
#include "desktop/update/url_template.hpp"

namespace pexlor::desktop {
namespace {

std::optional<std::string> text_at(const nlohmann::json& object, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

}  // namespace

std::expected<AvailableUpdate, std::string> read_release_description(std::string_view text,
                                                                      std::string_view current_version) {
    auto parsed = core::json::parse_value(text);
    if (!parsed) return std::unexpected("the release description is not JSON: " + parsed.error());
    if (!parsed->is_object()) return std::unexpected("the release description is not an object");
    const auto& release = *parsed;

    AvailableUpdate update;
    auto version = text_at(release, "version");
    if (!version) return std::unexpected("the release description has no version");
    // Parsed only as a test; the update keeps the text as sent, build metadata included.
    if (!parse_release_version(*version))
        return std::unexpected(fmt::format("the release version \"{}\" is not a semantic version", *version));
    update.version = std::move(*version);
    update.current_version = std::string(current_version);
    // Optional: an absent or non-string value leaves the field empty and is no error.
    update.notes = text_at(release, "notes");
    update.pub_date = text_at(release, "pub_date");

    const nlohmann::json* source = &release;
    if (const auto platforms = release.find("platforms"); platforms != release.end()) {
        if (!platforms->is_object()) return std::unexpected("the release description's platforms is not an object");
        const auto with_kind = fmt::format("{}-{}-{}", kUpdateTarget, kUpdateArch, kInstallerKind);
        const auto plain = fmt::format("{}-{}", kUpdateTarget, kUpdateArch);
        auto entry = platforms->find(with_kind);
        // The plain name is tried only when the kind-specific one is absent; a kind-specific entry
        // that is no object is an error, not a reason to fall back.
        if (entry == platforms->end()) entry = platforms->find(plain);
        if (entry == platforms->end() || !entry->is_object())
            return std::unexpected(fmt::format("the release offers nothing for {} or {}", with_kind, plain));
        source = &*entry;
    }
    auto url = text_at(*source, "url");
    if (!url) return std::unexpected("the release description has no package URL");
    auto signature = text_at(*source, "signature");
    if (!signature) return std::unexpected("the release description has no signature");
    update.url = std::move(*url);
    update.signature = std::move(*signature);
    // Last, because release and source point into parsed; moving it earlier would leave the
    // lookups above reading an emptied value.
    update.raw = std::move(*parsed);
    return update;
}

}  // namespace pexlor::desktop
