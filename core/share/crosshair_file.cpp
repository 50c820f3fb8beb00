/*
 * Writes a crosshair profile as share file text and builds a new profile from such text. Import
 * goes through its checks in order, from the text's length over version, type and name to the
 * decoded pixels, and returns the first failure as a message. Only then is the profile filled in,
 * and its animation frames are tried before it gets an id.
 */
#include "core/share/crosshair_file.hpp"

#include <cstdint>

#include "core/common/base64.hpp"
#include "core/picture/profile_frames.hpp"
#include "core/share/share_failure.hpp"
#include "core/share/share_file.hpp"
#include "core/store/record_id.hpp"
#include "core/store/text_bounds.hpp"

namespace pexlor::core {
namespace {

constexpr std::uint32_t file_version = 1;
constexpr std::string_view file_type = "crosshair";
constexpr std::size_t max_file_bytes = 67'108'864;
// As much as 4096 by 4096 pixels take at four bytes each.
constexpr std::uint64_t max_still_bytes = 67'108'864;
constexpr std::size_t max_file_frames = 512;

constexpr std::string_view file_too_large = "The crosshair file is too large.";
constexpr std::string_view incomplete = "The crosshair file is incomplete.";
constexpr std::string_view invalid_pixels = "Invalid crosshair pixel data.";

}  // namespace

std::string export_crosshair_file(const Profile& profile) {
    // The profile's id and times are not written; import gives new ones.
    return write_share_file({file_version, std::string(file_type), profile.name, profile.width, profile.height,
                             profile.pixels, profile.animation});
}

std::expected<Profile, std::string> import_crosshair_file(std::string_view text, const StorePorts& ports) {
    if (text.size() > max_file_bytes) return share_failure(file_too_large);
    auto file = read_share_file(text);
    if (!file) return share_failure("Could not read file: " + file.error());
    if (file->pexlor != file_version || file->type != file_type) return share_failure("This file is not a valid Pexlor crosshair.");
    if (file->name.empty() || file->width == 0 || file->height == 0) return share_failure(incomplete);
    if (file->pixels.empty()) return share_failure(incomplete);
    if (auto refused = over_long_text("the crosshair file's name", file->name, TextKind::name))
        return share_failure(as_sentence(std::move(*refused)));

    const std::uint64_t still_bytes = std::uint64_t{file->width} * file->height * 4;
    if (still_bytes > max_still_bytes) return share_failure(file_too_large);
    // Decoded only to check it: a 2 by 2 picture must give exactly 16 bytes. The profile keeps the
    // Base64 text.
    const auto pixels = base64_decode(file->pixels);
    if (!pixels || pixels->size() != still_bytes) return share_failure(invalid_pixels);
    if (file->animation) {
        if (file->animation->frames.empty()) return share_failure("Invalid animation data.");
        if (file->animation->frames.size() > max_file_frames) return share_failure(file_too_large);
    }

    Profile profile;
    profile.name = std::move(file->name);
    profile.width = file->width;
    profile.height = file->height;
    profile.pixels = std::move(file->pixels);
    profile.animation = std::move(file->animation);
    // The still pixels were checked above; the frames are what would fail
    // later, when the crosshair is shown.
    if (profile.animation) {
        // Needs the size and animation already moved into the profile; the resulting frames are
        // dropped and only an error matters.
        if (auto frames = profile_frames(profile); !frames) return std::unexpected(std::move(frames.error()));
    }
    // One reading of the clock, so both times are equal. Failed imports return before asking the
    // ports for a time or an id.
    profile.createdAt = profile.updatedAt = now_ms(ports);
    profile.id = new_id(ports);
    return profile;
}

}  // namespace pexlor::core
