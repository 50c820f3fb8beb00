/*
 * Turns a crosshair profile into one line of text that can be pasted, and such a line back into a
 * new profile. Export decodes the profile into RGBA frames, packs them into a payload and encodes
 * that behind the prefix; import walks the same steps backwards. Both directions share the limits
 * below, so a code that export gives out is within the sizes import accepts. Import runs its
 * checks from cheap to costly, and each step relies on the ones before it.
 */
#include "core/share/share_code.hpp"

#include <cstdint>
#include <optional>
#include <vector>

#include "core/common/base64.hpp"
#include "core/common/utf8.hpp"
#include "core/common/white_space.hpp"
#include "core/picture/image_decode.hpp"
#include "core/picture/png_encode.hpp"
#include "core/picture/profile_frames.hpp"
#include "core/share/animation_frames.hpp"
#include "core/share/code_payload.hpp"
#include "core/share/crosshair_file.hpp"
#include "core/share/share_failure.hpp"
#include "core/share/share_name.hpp"
#include "core/store/record_id.hpp"

namespace pexlor::core {
namespace {

constexpr std::string_view code_prefix = "PEXLOR1";
constexpr std::uint32_t code_version = 1;
// Export measures the finished code with its prefix, import the pasted text after its white space
// is gone, so line breaks added on the way do not count.
constexpr std::size_t max_code_bytes = 4'194'304;
constexpr std::uint32_t max_code_side = 512;
constexpr std::size_t max_code_frames = 512;
// A full-size frame takes 512 * 512 * 4 = 1,048,576 bytes, so 64 of them just fit and a 65th is
// refused. Using all 512 frames leaves 32,768 pixels for each, about 181 by 181.
constexpr std::uint64_t max_code_pixel_bytes = 67'108'864;

constexpr std::string_view code_too_large = "The share code is too large.";
constexpr std::string_view damaged = "The share code is damaged or incomplete.";
constexpr std::string_view frame_damaged = "The share code frame data is damaged.";

// The first factor is widened to 64 bits, which carries through the whole product. Callers bound
// the sides and the frame count first, so the largest result is 512 * 512 * 512 * 4 = 536,870,912.
std::uint64_t pixel_bytes(std::size_t frames, std::uint32_t width, std::uint32_t height) {
    return std::uint64_t{frames} * width * height * 4;
}

// Codes are URL-safe, but a body or frame in standard Base64 is accepted too.
std::optional<std::vector<std::uint8_t>> decode_either_base64(std::string_view text) {
    // The two alphabets differ in two characters and in padding, so the second decoder gets its
    // turn only when the first refuses the text. Empty when both fail.
    if (auto bytes = base64url_decode(text)) return bytes;
    return base64_decode(text);
}

}  // namespace

std::expected<std::string, std::string> export_share_code(const Profile& profile) {
    if (profile.width == 0 || profile.height == 0) return share_failure("The crosshair has no pixels.");
    // Checked before profile_frames, so no frame is decoded for a size that cannot be shared
    // anyway.
    if (profile.width > max_code_side || profile.height > max_code_side)
        return share_failure("This crosshair is too large to share as a code.");
    auto frames = profile_frames(profile);
    if (!frames) return std::unexpected(std::move(frames.error()));
    if (frames->empty() || frames->size() > max_code_frames) return share_failure("The crosshair has no valid frames.");
    if (pixel_bytes(frames->size(), profile.width, profile.height) > max_code_pixel_bytes) return share_failure(code_too_large);

    CodePayload payload{code_version, sanitize_share_name(profile.name), profile.width, profile.height, {}};
    payload.frames.reserve(frames->size());
    for (const RgbaFrame& frame : *frames) {
        // Any frame that fails to encode ends the export with the encoder's message; a code never
        // leaves with frames missing.
        auto png = encode_png(profile.width, profile.height, frame.pixels);
        if (!png) return std::unexpected(std::move(png.error()));
        payload.frames.push_back({base64url_encode(*png), frame.delay_ms});
    }
    // The reader on the other side refuses text that is not UTF-8.
    if (!is_valid_utf8(payload.name)) return share_failure("Could not encode the share code.");
    const std::string json = write_code_payload(payload);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(json.data());
    std::string code = std::string(code_prefix) + "." + base64url_encode({bytes, json.size()});
    // The length is known only now, as it depends on how well the PNGs compress. Their bytes pass
    // through Base64 twice and grow by 4/3 each time, so 4,194,304 characters hold at most
    // 2,359,296 bytes of PNG, less what the JSON around them takes.
    if (code.size() > max_code_bytes) return share_failure(code_too_large);
    return code;
}

std::expected<Profile, std::string> import_share_code(std::string_view text, const StorePorts& ports) {
    const std::string_view trimmed = trim_white_space(text);
    if (trimmed.empty()) return share_failure("Paste a share code first.");
    // Must come before white space is removed: a crosshair file may have spaces inside its name,
    // and these have to survive.
    if (trimmed.front() == '{') return import_crosshair_file(trimmed, ports);

    const auto code = remove_white_space(trimmed, max_code_bytes);
    if (!code) return share_failure(code_too_large);
    // The length test comes first because it keeps the index of the dot in range. The prefix has 7
    // characters, so the dot is at index 7, the body starts at 8, and a shorter text is refused
    // here.
    if (code->size() < code_prefix.size() + 1 || !code->starts_with(code_prefix) || (*code)[code_prefix.size()] != '.')
        return share_failure("That doesn't look like a Pexlor share code.");

    const auto json = decode_either_base64(std::string_view(*code).substr(code_prefix.size() + 1));
    if (!json) return share_failure(damaged);
    auto payload = read_code_payload({reinterpret_cast<const char*>(json->data()), json->size()});
    if (!payload) return share_failure(damaged);

    // The version is judged before the other fields, so a payload of another version gets this
    // message and not one about its size or frames.
    if (payload->v != code_version) return share_failure("This share code version is not supported.");
    if (payload->width == 0 || payload->width > max_code_side || payload->height == 0 || payload->height > max_code_side)
        return share_failure("The crosshair size in this code is not supported.");
    if (payload->frames.empty() || payload->frames.size() > max_code_frames)
        return share_failure("The share code has no valid frames.");
    // Works on the declared size alone. The comparison with each decoded picture further down is
    // what makes this total hold for the real pixels.
    if (pixel_bytes(payload->frames.size(), payload->width, payload->height) > max_code_pixel_bytes)
        return share_failure(code_too_large);

    std::vector<RgbaFrame> frames;
    frames.reserve(payload->frames.size());
    for (const CodeFrame& frame : payload->frames) {
        const auto file = decode_either_base64(frame.pixels);
        if (!file) return share_failure(frame_damaged);
        auto picture = decode_image(*file);
        if (!picture) return share_failure(frame_damaged);
        if (picture->width != payload->width || picture->height != payload->height)
            return share_failure("The share code frame size does not match.");
        frames.push_back({std::move(picture->pixels), frame.delay});
    }

    Profile profile;
    profile.name = sanitize_share_name(payload->name);
    profile.width = payload->width;
    profile.height = payload->height;
    // The frame list cannot be empty here, as an empty payload was refused above. The first frame
    // doubles as the still picture, in standard Base64 and not the URL-safe kind used within
    // codes.
    profile.pixels = base64_encode(frames.front().pixels);
    // A single frame makes a still crosshair, and its delay is dropped.
    if (frames.size() > 1) profile.animation = animation_from_frames(frames);
    profile.createdAt = profile.updatedAt = now_ms(ports);
    profile.id = new_id(ports);
    return profile;
}

}  // namespace pexlor::core
