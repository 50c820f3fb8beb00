#include "core/store/record_value.hpp"

#include "core/json/error_text.hpp"
#include "core/json/record_value_reader.hpp"
#include "core/json/value_reader.hpp"
#include "core/store/record_shapes.hpp"
#include "core/store/settings_codec.hpp"

namespace pexlor::core {

using json::assign;
using json::Result;
using settings_codec::to_value;

namespace {

Result<void> read_frames(const nlohmann::json& value, std::vector<AnimationFrame>& frames) {
    if (!value.is_array()) return std::unexpected(json::invalid_type(json::describe(value), json::expect_sequence));
    std::vector<AnimationFrame> read;
    read.reserve(value.size());
    for (const auto& element : value) {
        AnimationFrame frame;
        auto ok = json::read_record_value(
            element, record_shapes::frame_shape, [&](std::size_t field, const nlohmann::json& member) -> Result<void> {
                if (field == 0) return assign(frame.pixels, json::string_from_value(member));
                return assign(frame.delay, json::u32_from_value(member));
            });
        if (!ok) return ok;
        read.push_back(std::move(frame));
    }
    frames = std::move(read);
    return {};
}

}  // namespace

nlohmann::json serialize_profile(const Profile& profile) {
    nlohmann::json object = nlohmann::json::object();
    object["id"] = profile.id;
    object["name"] = profile.name;
    object["width"] = to_value(profile.width);
    object["height"] = to_value(profile.height);
    object["pixels"] = profile.pixels;
    if (profile.animation) {
        nlohmann::json frames = nlohmann::json::array();
        for (const AnimationFrame& frame : profile.animation->frames)
            frames.push_back(nlohmann::json{{"pixels", frame.pixels}, {"delay", to_value(frame.delay)}});
        object["animation"] = nlohmann::json{{"frames", std::move(frames)}};
    }
    object["favorite"] = profile.favorite;
    object["createdAt"] = profile.createdAt;
    object["updatedAt"] = profile.updatedAt;
    return object;
}

nlohmann::json serialize_bind(const Bind& bind) {
    nlohmann::json object = nlohmann::json::object();
    object["id"] = bind.id;
    object["name"] = bind.name;
    object["kind"] = bind.kind;
    object["hotkey"] = bind.hotkey;
    object["favorite"] = bind.favorite;
    object["createdAt"] = bind.createdAt;
    object["updatedAt"] = bind.updatedAt;
    object["text"] = bind.text;
    if (bind.color) object["color"] = *bind.color;
    object["textSize"] = to_value(bind.textSize);
    if (bind.asset) object["asset"] = *bind.asset;
    object["width"] = to_value(bind.width);
    object["height"] = to_value(bind.height);
    object["animated"] = bind.animated;
    object["scale"] = to_value(bind.scale);
    object["volume"] = to_value(bind.volume);
    object["durationMs"] = to_value(bind.durationMs);
    return object;
}

std::expected<std::optional<Animation>, std::string> deserialize_animation(const nlohmann::json& value) {
    if (value.is_null()) return std::optional<Animation>();
    Animation animation;
    auto ok = json::read_record_value(value, record_shapes::animation_shape,
                                      [&](std::size_t, const nlohmann::json& member) {
                                          return read_frames(member, animation.frames);
                                      });
    if (!ok) return std::unexpected(std::move(ok.error()));
    return std::optional<Animation>(std::move(animation));
}

std::expected<Profile, std::string> deserialize_profile(const nlohmann::json& value) {
    Profile profile;
    auto ok = json::read_record_value(
        value, record_shapes::profile_shape, [&](std::size_t field, const nlohmann::json& member) -> Result<void> {
            switch (field) {
                case 0: return assign(profile.id, json::string_from_value(member));
                case 1: return assign(profile.name, json::string_from_value(member));
                case 2: return assign(profile.width, json::u32_from_value(member));
                case 3: return assign(profile.height, json::u32_from_value(member));
                case 4: return assign(profile.pixels, json::string_from_value(member));
                case 5: return assign(profile.animation, deserialize_animation(member));
                case 6: return assign(profile.favorite, json::bool_from_value(member));
                case 7: return assign(profile.createdAt, json::u64_from_value(member));
                default: return assign(profile.updatedAt, json::u64_from_value(member));
            }
        });
    if (!ok) return std::unexpected(std::move(ok.error()));
    return profile;
}

std::expected<Bind, std::string> deserialize_bind(const nlohmann::json& value) {
    Bind bind;
    auto ok = json::read_record_value(
        value, record_shapes::bind_shape, [&](std::size_t field, const nlohmann::json& member) -> Result<void> {
            switch (field) {
                case 0: return assign(bind.id, json::string_from_value(member));
                case 1: return assign(bind.name, json::string_from_value(member));
                case 2: return assign(bind.kind, json::string_from_value(member));
                case 3: return assign(bind.hotkey, json::string_from_value(member));
                case 4: return assign(bind.favorite, json::bool_from_value(member));
                case 5: return assign(bind.createdAt, json::u64_from_value(member));
                case 6: return assign(bind.updatedAt, json::u64_from_value(member));
                case 7: return assign(bind.text, json::string_from_value(member));
                case 8: return assign(bind.color, json::optional_string_from_value(member));
                case 9: return assign(bind.textSize, json::f64_from_value(member));
                case 10: return assign(bind.asset, json::optional_string_from_value(member));
                case 11: return assign(bind.width, json::u32_from_value(member));
                case 12: return assign(bind.height, json::u32_from_value(member));
                case 13: return assign(bind.animated, json::bool_from_value(member));
                case 14: return assign(bind.scale, json::f64_from_value(member));
                case 15: return assign(bind.volume, json::f64_from_value(member));
                default: return assign(bind.durationMs, json::f64_from_value(member));
            }
        });
    if (!ok) return std::unexpected(std::move(ok.error()));
    return bind;
}

}  // namespace pexlor::core
