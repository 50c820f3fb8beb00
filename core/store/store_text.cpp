#include "core/store/store_text.hpp"

#include <array>

#include "core/common/utf8.hpp"
#include "core/json/error_text.hpp"
#include "core/json/record_reader.hpp"
#include "core/store/record_shapes.hpp"
#include "core/store/settings_text.hpp"

namespace pexlor::core {

using json::assign;
using json::FieldKey;
using json::Reader;
using json::RecordShape;
using json::Result;
using json::Writer;

namespace {

using namespace record_shapes;

constexpr FieldKey store_fields[] = {{"profiles"}, {"binds"}, {"settings"}, {"defaultsVersion"}};
constexpr RecordShape store_shape{"struct StoreData", {}, store_fields, {}, true};

Result<void> read_frame(Reader& reader, AnimationFrame& frame) {
    return json::read_record(reader, frame_shape, [&](std::size_t field) -> Result<void> {
        if (field == 0) return assign(frame.pixels, reader.read_string());
        return assign(frame.delay, reader.read_u32());
    });
}

Result<void> read_profile(Reader& reader, Profile& profile) {
    return json::read_record(reader, profile_shape, [&](std::size_t field) -> Result<void> {
        switch (field) {
            case 0: return assign(profile.id, reader.read_string());
            case 1: return assign(profile.name, reader.read_string());
            case 2: return assign(profile.width, reader.read_u32());
            case 3: return assign(profile.height, reader.read_u32());
            case 4: return assign(profile.pixels, reader.read_string());
            case 5: return assign(profile.animation, read_animation(reader));
            case 6: return assign(profile.favorite, reader.read_bool());
            case 7: return assign(profile.createdAt, reader.read_u64());
            default: return assign(profile.updatedAt, reader.read_u64());
        }
    });
}

Result<void> read_bind(Reader& reader, Bind& bind) {
    return json::read_record(reader, bind_shape, [&](std::size_t field) -> Result<void> {
        switch (field) {
            case 0: return assign(bind.id, reader.read_string());
            case 1: return assign(bind.name, reader.read_string());
            case 2: return assign(bind.kind, reader.read_string());
            case 3: return assign(bind.hotkey, reader.read_string());
            case 4: return assign(bind.favorite, reader.read_bool());
            case 5: return assign(bind.createdAt, reader.read_u64());
            case 6: return assign(bind.updatedAt, reader.read_u64());
            case 7: return assign(bind.text, reader.read_string());
            case 8: return assign(bind.color, reader.read_optional_string());
            case 9: return assign(bind.textSize, reader.read_f64());
            case 10: return assign(bind.asset, reader.read_optional_string());
            case 11: return assign(bind.width, reader.read_u32());
            case 12: return assign(bind.height, reader.read_u32());
            case 13: return assign(bind.animated, reader.read_bool());
            case 14: return assign(bind.scale, reader.read_f64());
            case 15: return assign(bind.volume, reader.read_f64());
            default: return assign(bind.durationMs, reader.read_f64());
        }
    });
}

void write_profile(Writer& writer, const Profile& profile) {
    writer.begin_object();
    writer.key("id");
    writer.string_value(profile.id);
    writer.key("name");
    writer.string_value(profile.name);
    writer.key("width");
    writer.unsigned_value(profile.width);
    writer.key("height");
    writer.unsigned_value(profile.height);
    writer.key("pixels");
    writer.string_value(profile.pixels);
    if (profile.animation) write_animation_field(writer, profile.animation);
    writer.key("favorite");
    writer.bool_value(profile.favorite);
    writer.key("createdAt");
    writer.unsigned_value(profile.createdAt);
    writer.key("updatedAt");
    writer.unsigned_value(profile.updatedAt);
    writer.end_object();
}

void write_bind(Writer& writer, const Bind& bind) {
    const Bind defaults = default_bind();
    const auto text = [&](std::string_view key, const std::string& value) {
        writer.key(key);
        writer.string_value(value);
    };
    const auto optional_text = [&](std::string_view key, const std::optional<std::string>& value) {
        if (!value) return;
        text(key, *value);
    };
    const auto number = [&](std::string_view key, double value, double fallback) {
        writer.key(key);
        writer.float_field(value, fallback);
    };
    writer.begin_object();
    text("id", bind.id);
    text("name", bind.name);
    text("kind", bind.kind);
    text("hotkey", bind.hotkey);
    writer.key("favorite");
    writer.bool_value(bind.favorite);
    writer.key("createdAt");
    writer.unsigned_value(bind.createdAt);
    writer.key("updatedAt");
    writer.unsigned_value(bind.updatedAt);
    text("text", bind.text);
    optional_text("color", bind.color);
    number("textSize", bind.textSize, defaults.textSize);
    optional_text("asset", bind.asset);
    writer.key("width");
    writer.unsigned_value(bind.width);
    writer.key("height");
    writer.unsigned_value(bind.height);
    writer.key("animated");
    writer.bool_value(bind.animated);
    number("scale", bind.scale, defaults.scale);
    number("volume", bind.volume, defaults.volume);
    number("durationMs", bind.durationMs, defaults.durationMs);
    writer.end_object();
}

// The text's size without settings, so the writer allocates once: the
// pixel texts are nearly all of it.
std::size_t estimated_size(const StoreData& data) {
    constexpr std::size_t per_record = 512;
    std::size_t size = 64 * 1024;
    for (const Profile& profile : data.profiles) {
        size += per_record + profile.id.size() + profile.name.size() + profile.pixels.size();
        if (profile.animation)
            for (const AnimationFrame& frame : profile.animation->frames) size += 64 + frame.pixels.size();
    }
    for (const Bind& bind : data.binds)
        size += per_record + bind.id.size() + bind.name.size() + bind.text.size() + bind.hotkey.size();
    return size;
}

}  // namespace

Result<std::optional<Animation>> read_animation(Reader& reader) {
    auto null = reader.take_null();
    if (!null) return std::unexpected(std::move(null.error()));
    if (*null) return std::optional<Animation>();
    Animation animation;
    auto ok = json::read_record(reader, animation_shape, [&](std::size_t) -> Result<void> {
        return json::read_array_items(reader, animation.frames, [&](AnimationFrame& frame) { return read_frame(reader, frame); });
    });
    if (!ok) return std::unexpected(std::move(ok.error()));
    return std::optional<Animation>(std::move(animation));
}

void write_animation_field(Writer& writer, const std::optional<Animation>& animation) {
    writer.key("animation");
    if (!animation) {
        writer.null_value();
        return;
    }
    writer.begin_object();
    writer.key("frames");
    writer.begin_array();
    for (const AnimationFrame& frame : animation->frames) {
        writer.begin_object();
        writer.key("pixels");
        writer.string_value(frame.pixels);
        writer.key("delay");
        writer.unsigned_value(frame.delay);
        writer.end_object();
    }
    writer.end_array();
    writer.end_object();
}

Result<StoreData> read_store_json(std::string_view text) {
    Reader reader(text);
    StoreData data;
    auto ok = json::read_record(reader, store_shape, [&](std::size_t field) -> Result<void> {
        switch (field) {
            case 0:
                return json::read_array_items(reader, data.profiles, [&](Profile& profile) { return read_profile(reader, profile); });
            case 1: return json::read_array_items(reader, data.binds, [&](Bind& bind) { return read_bind(reader, bind); });
            case 2: return assign(data.settings, read_settings(reader));
            default: return assign(data.defaultsVersion, reader.read_u32());
        }
    });
    if (!ok) return std::unexpected(std::move(ok.error()));
    if (auto end = reader.finish(); !end) return std::unexpected(std::move(end.error()));
    return data;
}

Result<std::string> write_store_json(const StoreData& data, std::vector<std::string>* substituted) {
    Writer writer;
    writer.reserve(estimated_size(data));
    writer.begin_object();
    writer.key("profiles");
    writer.begin_array();
    for (const Profile& profile : data.profiles) write_profile(writer, profile);
    writer.end_array();
    writer.key("binds");
    writer.begin_array();
    for (const Bind& bind : data.binds) write_bind(writer, bind);
    writer.end_array();
    writer.key("settings");
    write_settings(writer, data.settings);
    writer.key("defaultsVersion");
    writer.unsigned_value(data.defaultsVersion);
    writer.end_object();
    if (substituted) *substituted = writer.substituted_paths();
    std::string text = writer.take_text();
    if (!is_valid_utf8(text)) return std::unexpected(std::string("the store holds a text that is not valid UTF-8"));
    return text;
}

}  // namespace pexlor::core
