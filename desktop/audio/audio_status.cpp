/*
 * Turns the capture status and the Equalizer APO result into the one JSON object the settings
 * window reads. Optional texts go through text_or_null, which passes present ones to displayable
 * so that serialising the object cannot fail on them; flags and numbers are copied as they are.
 */
#include "desktop/audio/audio_status.hpp"

#include <string_view>

#include "core/common/utf8.hpp"

namespace pexlor::desktop {
namespace {

// nlohmann refuses to write a string that is not UTF-8, and a path read from
// the system may hold such bytes.
std::string displayable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        // A successful decode has moved pos past the character, so its own bytes are copied
        // unchanged.
        if (core::decode_utf8_at(text, pos)) {
            out.append(text.substr(start, pos - start));
        } else {
            core::append_utf8(out, U'\uFFFD');
            // Stepping one byte keeps the loop moving: "a", 0xFF, "b" becomes "a", U+FFFD, "b".
            ++pos;
        }
    }
    return out;
}

nlohmann::json text_or_null(const std::optional<std::string>& text) {
    return text ? nlohmann::json(displayable(*text)) : nlohmann::json(nullptr);
}

}  // namespace

nlohmann::json audio_status_json(const CaptureStatus& capture, const ApoStatus& apo) {
    return {
        {"apo",
         {{"configExists", apo.configExists},
          {"configPath", text_or_null(apo.configPath)},
          {"error", text_or_null(apo.error)},
          {"installPath", text_or_null(apo.installPath)},
          {"installed", apo.installed},
          {"writable", apo.writable}}},
        {"channels", capture.channels},
        {"error", text_or_null(capture.error)},
        {"running", capture.running},
        {"sampleRate", capture.sampleRate},
    };
}

}  // namespace pexlor::desktop
