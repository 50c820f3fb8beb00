// library_fixture <store.json>: a store file holding 200 crosshairs of
// 256 x 256, the first animated with 200 frames of 40 ms; pixels from a fixed
// seed, so every build writes the same bytes.
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/common/base64.hpp"
#include "core/store/store_text.hpp"
#include "tools/fixture_writer/write_fixture.hpp"

namespace {

using namespace pexlor;

constexpr std::uint32_t kSide = 256;
constexpr int kCrosshairs = 200;
constexpr int kFrames = 200;

// One draw makes one pixel, so a picture takes 65,536 draws and 262,144 bytes before base64. The
// shifts fix the byte order whatever the machine's own is.
std::string picture(std::mt19937& random) {
    std::vector<std::uint8_t> rgba(std::size_t{kSide} * kSide * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        const std::uint32_t word = random();
        rgba[i] = static_cast<std::uint8_t>(word);
        rgba[i + 1] = static_cast<std::uint8_t>(word >> 8);
        rgba[i + 2] = static_cast<std::uint8_t>(word >> 16);
        rgba[i + 3] = static_cast<std::uint8_t>(word >> 24);
    }
    return core::base64_encode(rgba);
}

std::string library_text() {
    // The standard fixes the sequence mt19937 yields for a seed, and its raw output is used
    // without a distribution, whose results may differ between libraries. One generator serves all
    // pictures, so an added or reordered draw changes every picture after it.
    std::mt19937 random(2026);
    core::StoreData data;
    std::vector<core::Profile> profiles;
    for (int i = 0; i < kCrosshairs; ++i) {
        core::Profile profile;
        profile.id = "fixture-" + std::to_string(i);
        profile.name = "Crosshair " + std::to_string(i + 1);
        profile.width = profile.height = kSide;
        // One millisecond apart, so each profile has its own time and the clock is not read.
        profile.createdAt = profile.updatedAt = 1'700'000'000'000ull + static_cast<std::uint64_t>(i);
        if (i == 0) {
            profile.animation.emplace();
            for (int frame = 0; frame < kFrames; ++frame) profile.animation->frames.push_back({picture(random), 40});
            // Copies frame 0 rather than drawing again: the still picture matches the animation's
            // start, and the total stays at 200 + 199 = 399 pictures.
            profile.pixels = profile.animation->frames.front().pixels;
        } else {
            profile.pixels = picture(random);
        }
        profiles.push_back(std::move(profile));
    }
    data.profiles = core::ProfileList(std::move(profiles));
    // Must match the id made for i == 0, the animated profile.
    data.settings.activeProfileId = "fixture-0";
    data.defaultsVersion = 2;
    auto text = core::write_store_json(data);
    if (!text) throw std::runtime_error(text.error());
    return std::move(*text);
}

}  // namespace

int main(int argc, char** argv) {
    return tools::write_fixture(argc, argv, "library_fixture", "<store.json>", library_text);
}
