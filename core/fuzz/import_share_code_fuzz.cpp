// The share-code importer on text from strangers: whatever it accepts must
// be a crosshair that shows (its frames decode), and must come back the same
// through the export it pairs with.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/common/white_space.hpp"
#include "core/fuzz/picture_fuzz_checks.hpp"
#include "core/picture/profile_frames.hpp"
#include "core/share/crosshair_file.hpp"
#include "core/share/share_code.hpp"
#include "core/share/share_name.hpp"

namespace {

using namespace pexlor::core;

bool same_crosshair(const Profile& a, const Profile& b) {
    return a.width == b.width && a.height == b.height && a.pixels == b.pixels && a.animation == b.animation;
}

void check_share_code(const Profile& profile) {
    if (profile.width == 0 || profile.width > 512 || profile.height == 0 || profile.height > 512) std::abort();
    if (profile.animation && (profile.animation->frames.size() < 2 || profile.animation->frames.size() > 512)) std::abort();
    if (profile.animation && profile.animation->frames.front().pixels != profile.pixels) std::abort();
    auto code = export_share_code(profile);
    if (!code) {
        // Frames in another format can be smaller than our PNG files.
        if (code.error() != "The share code is too large.") std::abort();
        return;
    }
    auto back = import_share_code(*code);
    if (!back || !same_crosshair(*back, profile) || back->name != sanitize_share_name(profile.name)) std::abort();
}

void check_crosshair_file(const Profile& profile) {
    auto back = import_crosshair_file(export_crosshair_file(profile));
    if (!back || !same_crosshair(*back, profile) || back->name != profile.name) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto profile = import_share_code(text);
    if (!profile) {
        if (profile.error().empty()) std::abort();
        return 0;
    }
    const auto frames = profile_frames(*profile);
    if (!frames) std::abort();
    for (const RgbaFrame& frame : *frames) fuzz::observe(frame.pixels);
    if (trim_white_space(text).starts_with('{')) check_crosshair_file(*profile);
    else check_share_code(*profile);
    return 0;
}
