#pragma once
// The records of the store file. Field order is the format's order: the
// writer emits keys in this order and the array form is read in it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/common/shared_text.hpp"

namespace pexlor::core {

struct AnimationFrame {
    SharedText pixels;  // standard Base64 of the frame's RGBA bytes; shared with the page's texts
    std::uint32_t delay = 0;  // milliseconds

    friend bool operator==(const AnimationFrame&, const AnimationFrame&) = default;
};

struct Animation {
    std::vector<AnimationFrame> frames;

    friend bool operator==(const Animation&, const Animation&) = default;
};

struct Profile {
    std::string id;
    std::string name;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string pixels;  // standard Base64 of width * height * 4 RGBA bytes
    std::optional<Animation> animation;
    bool favorite = false;
    std::uint64_t createdAt = 0;
    std::uint64_t updatedAt = 0;

    friend bool operator==(const Profile&, const Profile&) = default;
};

struct Bind {
    std::string id;
    std::string name;
    std::string kind;  // "text", "image" or "sound"
    std::string hotkey;
    bool favorite = false;
    std::uint64_t createdAt = 0;
    std::uint64_t updatedAt = 0;
    std::string text;
    std::optional<std::string> color;
    double textSize = 0.0;
    std::optional<std::string> asset;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool animated = false;
    double scale = 0.0;
    double volume = 0.0;
    double durationMs = 0.0;

    friend bool operator==(const Bind&, const Bind&) = default;
};

// The starting record of a new bind.
inline Bind default_bind() {
    Bind bind;
    bind.kind = "text";
    return bind;
}

}  // namespace pexlor::core
