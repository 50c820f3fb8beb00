/*
 * Turns the whole store into JSON text and back, with the root's four keys handled here and the
 * records left to their codec tables. Reading dispatches each root key by its position to the
 * list, settings or number reader, and returns data only if all of it parsed. Writing sizes the
 * buffer, emits the keys in a fixed order and checks the finished text. Animations have their own
 * pair of functions, as they are optional and hold a nested list of frames.
 */
#include "core/store/store_text.hpp"

#include <array>

#include "core/common/utf8.hpp"
#include "core/json/error_text.hpp"
#include "core/json/record_reader.hpp"
#include "core/store/record_codec.hpp"
#include "core/store/settings_text.hpp"

namespace pexlor::core {

using json::assign;
using json::FieldKey;
using json::Reader;
using json::RecordShape;
using json::Result;
using json::Writer;

namespace settings_codec {

Result<void> read_into(Reader& reader, std::optional<Animation>& field) { return assign(field, read_animation(reader)); }

void write_into(Writer& writer, const std::optional<Animation>& value) {
    // No animation is written as null, which `read_animation` turns back into none; an animation
    // without frames is written as an object with an empty array, so the two stay distinct.
    if (!value) {
        writer.null_value();
        return;
    }
    writer.begin_object();
    writer.key("frames");
    writer.begin_array();
    for (const AnimationFrame& frame : value->frames) write_fields(writer, frame_codecs, frame, AnimationFrame{});
    writer.end_array();
    writer.end_object();
}

}  // namespace settings_codec

using namespace settings_codec;

namespace {

// 4 shifted left by 20 is 4,194,304, the step between progress reports.
constexpr std::size_t kReadProgressStep = std::size_t{4} << 20;

// The positions are the case numbers in `read_store_json`: `profiles` is 0 and `defaultsVersion`
// is 3. A key moved or added here needs the same change there.
constexpr FieldKey store_fields[] = {{"profiles"}, {"binds"}, {"settings"}, {"defaultsVersion"}};
constexpr RecordShape store_shape{"struct StoreData", json::ArrayForm::uncounted, store_fields};

// The text's size without settings, so the writer allocates once: the
// pixel texts are nearly all of it.
std::size_t estimated_size(const StoreData& data) {
    // A flat allowance for a record's keys, numbers and punctuation. One profile with an id of 8
    // bytes, a name of 4 and 20,000 bytes of pixels gives 65,536 + 512 + 20,012 = 86,060.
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
    // None is a successful result here, separate from the error above, so a null does not fail the
    // profile that holds it.
    if (*null) return std::optional<Animation>();
    Animation animation;
    // The field position is ignored: whatever field the shape lets through is read as the list of
    // frames.
    auto ok = json::read_record(reader, animation_shape, [&](std::size_t) -> Result<void> {
        return json::read_array_items(reader, animation.frames,
                                      [&](AnimationFrame& frame) { return read_fields(reader, frame_codecs, frame_shape, frame); });
    });
    if (!ok) return std::unexpected(std::move(ok.error()));
    return std::optional<Animation>(std::move(animation));
}

Result<StoreData> read_store_json(std::string_view text, std::function<void(std::size_t read)> on_read) {
    Reader reader(text);
    // An empty function means that no progress is wanted, so nothing is registered with the
    // reader.
    if (on_read) reader.on_progress(kReadProgressStep, std::move(on_read));
    StoreData data;
    auto ok = json::read_record(reader, store_shape, [&](std::size_t field) -> Result<void> {
        switch (field) {
            case 0:
                return json::read_array_items(reader, data.profiles.edit(),
                                              [&](Profile& profile) { return read_fields(reader, profile_codecs, profile_shape, profile); });
            case 1:
                return json::read_array_items(reader, data.binds,
                                              [&](Bind& bind) { return read_fields(reader, bind_codecs, bind_shape, bind); });
            case 2: return assign(data.settings, read_settings(reader));
            // Takes position 3, `defaultsVersion`, the one key without a case of its own.
            default: return assign(data.defaultsVersion, reader.read_u32());
        }
    });
    if (!ok) return std::unexpected(std::move(ok.error()));
    // A complete root object is not enough: `finish` can still reject the text after it.
    if (auto end = reader.finish(); !end) return std::unexpected(std::move(end.error()));
    return data;
}

Result<std::string> write_store_json(const StoreData& data, std::vector<std::string>* substituted) {
    Writer writer;
    writer.reserve(estimated_size(data));
    writer.begin_object();
    writer.key("profiles");
    writer.begin_array();
    for (const Profile& profile : data.profiles) write_fields(writer, profile_codecs, profile, Profile{});
    writer.end_array();
    writer.key("binds");
    writer.begin_array();
    // Built once for the loop; `write_fields` takes a record of defaults beside each bind.
    const Bind bind_defaults = default_bind();
    for (const Bind& bind : data.binds) write_fields(writer, bind_codecs, bind, bind_defaults);
    writer.end_array();
    writer.key("settings");
    write_settings(writer, data.settings);
    writer.key("defaultsVersion");
    writer.unsigned_value(data.defaultsVersion);
    writer.end_object();
    // The caller may pass null when it does not want the list. It is filled before the check
    // below, so it can be set even when the call fails.
    if (substituted) *substituted = writer.substituted_paths();
    std::string text = writer.take_text();
    // Loading refuses a file that is not valid UTF-8, so such a text is stopped here, before it
    // can replace a file that still loads.
    if (!is_valid_utf8(text)) return std::unexpected(std::string("the store holds a text that is not valid UTF-8"));
    return text;
}

}  // namespace pexlor::core
