// The `audio` section in the store text: the rows of audio_settings_codec.hpp
// and each saved curve as name, preamp, gains and its extra.
#include "core/store/audio_settings_codec.hpp"

namespace pexlor::core {

namespace settings_codec {

namespace {

constexpr auto audio_keys = keys_of(audio_codecs);
// Unlike the crosshair file, the audio records declare no array form.
constexpr json::RecordShape audio_shape{audio_expecting, json::ArrayForm::none, audio_keys};
constexpr auto custom_profile_keys = keys_of(custom_profile_codecs);
constexpr json::RecordShape custom_profile_shape{custom_profile_expecting, json::ArrayForm::none, custom_profile_keys};

}  // namespace

// Reading starts from the defaults, so a missing key keeps its default and not the old value in
// `field`. The result is moved over only after success; on failure `field` is unchanged.
Result<void> read_into(Reader& reader, AudioSettings& field) {
    AudioSettings audio = default_audio_settings();
    if (auto ok = read_section(reader, audio_codecs, audio_shape, audio); !ok) return ok;
    field = std::move(audio);
    return {};
}

// The list is built aside in the same way and replaces the old one as a whole, so `[]` clears it.
// One bad curve fails the entire list. Neither the number of curves nor the length of their gains
// is checked here; normalize_audio_settings sees to that.
Result<void> read_into(Reader& reader, std::vector<AudioCustomProfile>& field) {
    if (auto ok = reader.begin_array(json::expect_sequence); !ok) return ok;
    std::vector<AudioCustomProfile> profiles;
    while (true) {
        auto more = reader.next_element();
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) break;
        // Made anew for each element, so no value carries over from the curve before.
        AudioCustomProfile profile;
        if (auto ok = read_section(reader, custom_profile_codecs, custom_profile_shape, profile); !ok) return ok;
        profiles.push_back(std::move(profile));
    }
    if (auto ok = reader.end_array(); !ok) return ok;
    field = std::move(profiles);
    return {};
}

void write_into(Writer& writer, const AudioSettings& value) {
    write_section(writer, audio_codecs, value, default_audio_settings());
}

void write_into(Writer& writer, const std::vector<AudioCustomProfile>& value) {
    // One blank curve serves as the defaults for every element; an empty list still writes its
    // brackets.
    const AudioCustomProfile defaults;
    writer.begin_array();
    for (const AudioCustomProfile& profile : value) write_section(writer, custom_profile_codecs, profile, defaults);
    writer.end_array();
}

}  // namespace settings_codec

}  // namespace pexlor::core
