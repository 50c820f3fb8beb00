/*
 * Loads a font by trying a fixed list of file names in a folder, and keeps one lazily filled slot
 * for status text and one for text binds. Both loaders share one search and differ in their list
 * and log messages. Each slot is handed its loader, which runs when the slot is first asked for a
 * font.
 */
#include "overlay/text/fonts.hpp"

#include <span>
#include <string>

#include "core/store/platform_files.hpp"
#include "system/log/logging.hpp"

namespace pexlor::overlay {
namespace {

// List order is preference: a file that cannot be read or parsed is passed over for the next one.
// `found` must be a format string that takes the path.
std::unique_ptr<FontFace> load_first(std::string_view folder, std::span<const std::string_view> files,
                                     std::string_view found, std::string_view none) {
    auto log = pexlor::log::logger("pexlor_overlay::text");
    if (!folder.empty()) {
        for (const auto file : files) {
            std::string path{folder};
            path += file;
            auto bytes = core::platform::read_file(path);
            if (!bytes) continue;
            if (auto font = FontFace::parse(std::vector<std::uint8_t>(bytes->begin(), bytes->end()))) {
                log->info(fmt::runtime(found), path);
                return font;
            }
        }
    }
    log->warn("{}", none);
    return nullptr;
}

}  // namespace

std::unique_ptr<FontFace> load_status_font(std::string_view folder) {
    return load_first(folder, kStatusFontFiles, "status overlay using font: {}",
                      "no monospace font found \u2014 status text will render blank");
}

std::unique_ptr<FontFace> load_bind_font(std::string_view folder) {
    return load_first(folder, kBindFontFiles, "text binds using font: {}",
                      "no usable system font found \u2014 text binds will render blank");
}

FontSlot& status_font_slot() {
    static FontSlot slot{load_status_font};
    return slot;
}

FontSlot& bind_font_slot() {
    static FontSlot slot{load_bind_font};
    return slot;
}

}  // namespace pexlor::overlay
