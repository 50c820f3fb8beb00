/*
 * Turns one audio frame into a single-line JSON object, built by appending to one string. Keys and
 * their order are fixed here, and each float goes through append_float32 so that the output stays
 * valid JSON.
 */
#include "desktop/audio/audio_frame_text.hpp"

#include <charconv>
#include <cmath>
#include <span>
#include <string_view>

namespace pexlor::desktop::audio {
namespace {

void append_list(std::string& out, std::span<const float> values) {
    out.push_back('[');
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i != 0) out.push_back(',');
        append_float32(out, values[i]);
    }
    out.push_back(']');
}

}  // namespace

void append_float32(std::string& out, float value) {
    // NaN and infinity have no JSON number form, so they become null.
    if (!std::isfinite(value)) {
        out.append("null");
        return;
    }
    char buffer[32];
    // Gives the shortest digits that read back as the same float, whatever the locale.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    out.append(text);
    // Keeps whole numbers looking like floats: 1 becomes 1.0, while 0.5 and 1e+20 stay as they
    // are.
    if (text.find_first_of(".e") == std::string_view::npos) out.append(".0");
}

std::string audio_frame_text(const overlay::AudioFrame& frame) {
    std::string out;
    out.reserve(2400);
    out.append(R"({"running":)");
    out.append(frame.running ? "true" : "false");
    out.append(R"(,"left":)");
    append_list(out, frame.left);
    out.append(R"(,"right":)");
    append_list(out, frame.right);
    const std::pair<std::string_view, float> scalars[] = {
        {R"(,"direction":)", frame.direction},       {R"(,"energy":)", frame.energy},
        {R"(,"leftThud":)", frame.leftThud},         {R"(,"rightThud":)", frame.rightThud},
        {R"(,"leftTexture":)", frame.leftTexture},   {R"(,"rightTexture":)", frame.rightTexture},
        {R"(,"leftSnap":)", frame.leftSnap},         {R"(,"rightSnap":)", frame.rightSnap},
    };
    // Each key text brings its own comma and colon, so the loop needs no separator logic.
    for (const auto& [key, value] : scalars) {
        out.append(key);
        append_float32(out, value);
    }
    out.append(R"(,"seq":)");
    char buffer[24];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, frame.seq).ptr);
    out.push_back('}');
    return out;
}

}  // namespace pexlor::desktop::audio
