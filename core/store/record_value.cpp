/*
 * Converts profiles and binds to JSON values and back by running the codec tables over their
 * members. Animations are the exception: the tables handle each frame, while the code here handles
 * the list around the frames and the null that stands for no animation. Reading stops at the first
 * error and hands back its text instead of a record.
 */
#include "core/store/record_value.hpp"

#include "core/json/error_text.hpp"
#include "core/json/record_value_reader.hpp"
#include "core/json/value_reader.hpp"
#include "core/store/record_codec.hpp"

namespace pexlor::core {

using json::assign;
using json::Result;

namespace settings_codec {

// The tables' way into the animation reader, so a profile's member and a direct call follow the
// same rules.
Result<void> value_into(const nlohmann::json& value, std::optional<Animation>& field) {
    return assign(field, deserialize_animation(value));
}

nlohmann::json to_value(const std::optional<Animation>& value) {
    if (!value) return nullptr;
    nlohmann::json frames = nlohmann::json::array();
    for (const AnimationFrame& frame : value->frames) frames.push_back(members_to_value(frame_codecs, frame));
    return nlohmann::json{{"frames", std::move(frames)}};
}

}  // namespace settings_codec

namespace {

using namespace settings_codec;

// Frames gather in a local list and move out only once all are read, so a bad element leaves
// `frames` as it was. An empty array is accepted and gives no frames.
Result<void> read_frames(const nlohmann::json& value, std::vector<AnimationFrame>& frames) {
    if (!value.is_array()) return std::unexpected(json::invalid_type(json::describe(value), json::expect_sequence));
    std::vector<AnimationFrame> read;
    read.reserve(value.size());
    for (const auto& element : value) {
        AnimationFrame frame;
        if (auto ok = fields_from_value(element, frame_codecs, frame_shape, frame); !ok) return ok;
        read.push_back(std::move(frame));
    }
    frames = std::move(read);
    return {};
}

template <class Record, std::size_t N>
std::expected<Record, std::string> record_from_value(const nlohmann::json& value, const std::array<FieldCodec<Record>, N>& codecs,
                                                     const json::RecordShape& shape) {
    // Starts from the struct's defaults, and a record that fails halfway is dropped, never
    // returned in part.
    Record record;
    if (auto ok = fields_from_value(value, codecs, shape, record); !ok) return std::unexpected(std::move(ok.error()));
    return record;
}

}  // namespace

nlohmann::json serialize_profile(const Profile& profile) { return members_to_value(profile_codecs, profile); }

nlohmann::json serialize_bind(const Bind& bind) { return members_to_value(bind_codecs, bind); }

std::expected<std::optional<Animation>, std::string> deserialize_animation(const nlohmann::json& value) {
    // Null is a valid value meaning no animation; the outer result carries errors, the inner
    // optional the absence.
    if (value.is_null()) return std::optional<Animation>();
    Animation animation;
    // The member index is ignored because the shape declares a single field, so the callback can
    // only be given "frames".
    auto ok = json::read_record_value(value, animation_shape,
                                      [&](std::size_t, const nlohmann::json& member) { return read_frames(member, animation.frames); });
    if (!ok) return std::unexpected(std::move(ok.error()));
    return std::optional<Animation>(std::move(animation));
}

std::expected<Profile, std::string> deserialize_profile(const nlohmann::json& value) {
    return record_from_value(value, profile_codecs, profile_shape);
}

std::expected<Bind, std::string> deserialize_bind(const nlohmann::json& value) { return record_from_value(value, bind_codecs, bind_shape); }

}  // namespace pexlor::core
