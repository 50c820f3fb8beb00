#pragma once
// One table per record, row per declared key in field order, that the
// store-text reader and writer and the JSON-value forms walk. A row reads or
// writes one member of the record by its kind:
//   bool, text, optional text, u32, u64, i32, f64, lists of i32, saved
//   curves, an optional animation, the nested sections.
// The read_into / write_into / value_into / to_value overloads for a kind
// must be declared here, before the templates that use them; a text-only
// record's own kinds (share-code frames, the pointer's mode) are declared
// beside the record instead. Each row also says what a change to its key
// means (FieldUse), for the commands that take part of a record.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json/reader.hpp"
#include "core/json/record_reader.hpp"
#include "core/json/record_value_reader.hpp"
#include "core/json/value_reader.hpp"
#include "core/json/writer.hpp"
#include "core/store/audio_settings.hpp"
#include "core/store/cursor_settings.hpp"
#include "core/store/records.hpp"
#include "core/store/status_settings.hpp"

namespace pexlor::core::settings_codec {

using json::Reader;
using json::Result;
using json::Writer;

// --- store text, reading
inline Result<void> read_into(Reader& reader, bool& field) { return json::assign(field, reader.read_bool()); }
inline Result<void> read_into(Reader& reader, std::string& field) { return json::assign(field, reader.read_string()); }
inline Result<void> read_into(Reader& reader, SharedText& field) { return json::assign(field, reader.read_string()); }
inline Result<void> read_into(Reader& reader, std::optional<std::string>& field) {
    return json::assign(field, reader.read_optional_string());
}
inline Result<void> read_into(Reader& reader, std::uint32_t& field) { return json::assign(field, reader.read_u32()); }
inline Result<void> read_into(Reader& reader, std::uint64_t& field) { return json::assign(field, reader.read_u64()); }
inline Result<void> read_into(Reader& reader, std::int32_t& field) { return json::assign(field, reader.read_i32()); }
inline Result<void> read_into(Reader& reader, double& field) { return json::assign(field, reader.read_f64()); }
Result<void> read_into(Reader& reader, std::vector<std::int32_t>& field);
Result<void> read_into(Reader& reader, std::vector<AudioCustomProfile>& field);
Result<void> read_into(Reader& reader, AudioSettings& field);
Result<void> read_into(Reader& reader, StatusSettings& field);
Result<void> read_into(Reader& reader, CursorSettings& field);
Result<void> read_into(Reader& reader, std::optional<Animation>& field);

// --- store text, writing (a float field also gets its default, which stands in for a non-finite value)
inline void write_into(Writer& writer, bool value) { writer.bool_value(value); }
inline void write_into(Writer& writer, const std::string& value) { writer.string_value(value); }
inline void write_into(Writer& writer, const SharedText& value) { writer.string_value(value.str()); }
inline void write_into(Writer& writer, const std::optional<std::string>& value) {
    if (value) writer.string_value(*value);
    else writer.null_value();
}
inline void write_into(Writer& writer, std::uint32_t value) { writer.unsigned_value(value); }
inline void write_into(Writer& writer, std::uint64_t value) { writer.unsigned_value(value); }
inline void write_into(Writer& writer, std::int32_t value) { writer.signed_value(value); }
inline void write_into(Writer& writer, double value, double fallback) { writer.float_field(value, fallback); }
void write_into(Writer& writer, const std::vector<std::int32_t>& value);
void write_into(Writer& writer, const std::vector<AudioCustomProfile>& value);
void write_into(Writer& writer, const AudioSettings& value);
void write_into(Writer& writer, const StatusSettings& value);
void write_into(Writer& writer, const CursorSettings& value);
void write_into(Writer& writer, const std::optional<Animation>& value);

// --- JSON values, reading (no positions, keys once each)
inline Result<void> value_into(const nlohmann::json& value, bool& field) {
    return json::assign(field, json::bool_from_value(value));
}
inline Result<void> value_into(const nlohmann::json& value, std::string& field) {
    return json::assign(field, json::string_from_value(value));
}
inline Result<void> value_into(const nlohmann::json& value, SharedText& field) {
    return json::assign(field, json::string_from_value(value));
}
inline Result<void> value_into(const nlohmann::json& value, std::optional<std::string>& field) {
    return json::assign(field, json::optional_string_from_value(value));
}
inline Result<void> value_into(const nlohmann::json& value, std::uint32_t& field) {
    return json::assign(field, json::u32_from_value(value));
}
inline Result<void> value_into(const nlohmann::json& value, std::uint64_t& field) {
    return json::assign(field, json::u64_from_value(value));
}
inline Result<void> value_into(const nlohmann::json& value, std::int32_t& field) {
    return json::assign(field, json::i32_from_value(value));
}
inline Result<void> value_into(const nlohmann::json& value, double& field) {
    return json::assign(field, json::f64_from_value(value));
}
Result<void> value_into(const nlohmann::json& value, std::vector<std::int32_t>& field);
Result<void> value_into(const nlohmann::json& value, std::vector<AudioCustomProfile>& field);
Result<void> value_into(const nlohmann::json& value, AudioSettings& field);
Result<void> value_into(const nlohmann::json& value, StatusSettings& field);
Result<void> value_into(const nlohmann::json& value, CursorSettings& field);
Result<void> value_into(const nlohmann::json& value, std::optional<Animation>& field);

// --- JSON values, writing (a non-finite float becomes null)
inline nlohmann::json to_value(bool value) { return value; }
inline nlohmann::json to_value(const std::string& value) { return value; }
inline nlohmann::json to_value(const SharedText& value) { return value.str(); }
inline nlohmann::json to_value(const std::optional<std::string>& value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}
inline nlohmann::json to_value(std::uint32_t value) { return static_cast<std::uint64_t>(value); }
inline nlohmann::json to_value(std::uint64_t value) { return value; }
inline nlohmann::json to_value(std::int32_t value) { return static_cast<std::int64_t>(value); }
nlohmann::json to_value(double value);
nlohmann::json to_value(const std::vector<std::int32_t>& value);
nlohmann::json to_value(const std::vector<AudioCustomProfile>& value);
nlohmann::json to_value(const AudioSettings& value);
nlohmann::json to_value(const StatusSettings& value);
nlohmann::json to_value(const CursorSettings& value);
nlohmann::json to_value(const std::optional<Animation>& value);

// What a change to a member means beyond being stored, read by the commands
// that take part of a record; a row may carry several.
enum FieldUse : std::uint8_t {
    stored_only = 0,
    // Settings: changes only what the overlay draws, never the hotkeys.
    drawn_only = 1U << 0U,
    // Audio: must reach Equalizer APO's files.
    apo_config = 1U << 1U,
    // Audio: the radar's placement and colours, which a slider sends many of.
    radar_look = 1U << 2U,
};

template <class Record>
struct FieldCodec {
    std::string_view key;
    Result<void> (*read)(Reader&, Record&);
    void (*write)(Writer&, const Record& value, const Record& defaults);
    Result<void> (*from_value)(const nlohmann::json&, Record&);
    nlohmann::json (*make_value)(const Record&);
    bool required = false;
    // Set for a member that both writers leave out when it holds nothing;
    // otherwise an empty optional is written as null.
    bool (*present)(const Record&) = nullptr;
    std::uint8_t uses = stored_only;
};

template <class>
struct MemberOf;
template <class Record, class Type>
struct MemberOf<Type Record::*> {
    using record = Record;
    using type = Type;
};

// A row of the text form alone, for a record that has no JSON-value form (a
// share code's payload, a crosshair file, the cursor backup). A kind of its
// own gets read_into / write_into beside its type, where argument-dependent
// lookup finds them.
template <auto Member>
constexpr auto text_field(std::string_view key) {
    using Record = typename MemberOf<decltype(Member)>::record;
    return FieldCodec<Record>{
        key,
        [](Reader& reader, Record& record) { return read_into(reader, record.*Member); },
        [](Writer& writer, const Record& record, [[maybe_unused]] const Record& defaults) {
            if constexpr (std::is_same_v<typename MemberOf<decltype(Member)>::type, double>)
                write_into(writer, record.*Member, defaults.*Member);
            else
                write_into(writer, record.*Member);
        },
        nullptr,
        nullptr,
    };
}

template <auto Member>
constexpr auto field(std::string_view key, std::uint8_t uses = stored_only) {
    using Record = typename MemberOf<decltype(Member)>::record;
    auto codec = text_field<Member>(key);
    codec.from_value = [](const nlohmann::json& value, Record& record) { return value_into(value, record.*Member); };
    codec.make_value = [](const Record& record) { return to_value(record.*Member); };
    codec.uses = uses;
    return codec;
}

// A key the record cannot do without.
template <class Record>
constexpr FieldCodec<Record> required(FieldCodec<Record> codec) {
    codec.required = true;
    return codec;
}

template <auto Member>
constexpr auto required_field(std::string_view key) {
    return required(field<Member>(key));
}

// An optional member left out of the written forms when it holds nothing.
template <class Record>
constexpr FieldCodec<Record> omitted_when_empty(FieldCodec<Record> codec, bool (*present)(const Record&)) {
    codec.present = present;
    return codec;
}

template <auto Member>
constexpr bool holds_value(const typename MemberOf<decltype(Member)>::record& record) {
    return (record.*Member).has_value();
}

template <auto Member>
constexpr auto omitted_when_empty(std::string_view key) {
    return omitted_when_empty(field<Member>(key), holds_value<Member>);
}

// Whether `key` names a row that carries `use`; an undeclared key carries none.
template <class Record, std::size_t N>
constexpr bool key_has_use(const std::array<FieldCodec<Record>, N>& codecs, std::string_view key, FieldUse use) {
    for (const auto& codec : codecs)
        if (codec.key == key) return (codec.uses & use) != 0;
    return false;
}

template <class Record, std::size_t N>
constexpr std::array<json::FieldKey, N> keys_of(const std::array<FieldCodec<Record>, N>& codecs) {
    std::array<json::FieldKey, N> keys{};
    for (std::size_t i = 0; i < N; ++i) keys[i] = json::FieldKey{codecs[i].key, codecs[i].required};
    return keys;
}

template <class Record, std::size_t N>
void write_members(Writer& writer, const std::array<FieldCodec<Record>, N>& codecs, const Record& record, const Record& defaults) {
    for (const auto& codec : codecs) {
        if (codec.present && !codec.present(record)) continue;
        writer.key(codec.key);
        codec.write(writer, record, defaults);
    }
}

template <class Record, std::size_t N>
nlohmann::json members_to_value(const std::array<FieldCodec<Record>, N>& codecs, const Record& record) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& codec : codecs)
        if (!codec.present || codec.present(record)) object[std::string(codec.key)] = codec.make_value(record);
    return object;
}

// A record without `extra` (undeclared keys are skipped), in both forms.
template <class Record, std::size_t N>
Result<void> read_fields(Reader& reader, const std::array<FieldCodec<Record>, N>& codecs, const json::RecordShape& shape,
                         Record& record) {
    return json::read_record(reader, shape, [&](std::size_t field) { return codecs[field].read(reader, record); });
}

template <class Record, std::size_t N>
void write_fields(Writer& writer, const std::array<FieldCodec<Record>, N>& codecs, const Record& record, const Record& defaults) {
    writer.begin_object();
    write_members(writer, codecs, record, defaults);
    writer.end_object();
}

template <class Record, std::size_t N>
Result<void> fields_from_value(const nlohmann::json& value, const std::array<FieldCodec<Record>, N>& codecs,
                               const json::RecordShape& shape, Record& record) {
    return json::read_record_value(value, shape, [&](std::size_t field, const nlohmann::json& member) {
        return codecs[field].from_value(member, record);
    });
}

// A text that holds one record and nothing after it but white space.
template <class Record, std::size_t N>
Result<Record> read_record_text(std::string_view text, const std::array<FieldCodec<Record>, N>& codecs,
                                const json::RecordShape& shape) {
    Reader reader(text);
    Record record;
    if (auto read = read_fields(reader, codecs, shape, record); !read) return std::unexpected(std::move(read.error()));
    if (auto end = reader.finish(); !end) return std::unexpected(std::move(end.error()));
    return record;
}

// Reads a section object from the store text: declared keys by their rows,
// undeclared ones into `extra` (a later one replacing an earlier one).
template <class Record, std::size_t N>
Result<void> read_section(Reader& reader, const std::array<FieldCodec<Record>, N>& codecs,
                          const json::RecordShape& shape, Record& record) {
    return json::read_record(
        reader, shape, [&](std::size_t field) { return codecs[field].read(reader, record); },
        [&](std::string_view key) -> Result<void> {
            std::string name(key);  // the view does not outlive the value's own keys
            auto value = reader.read_value();
            if (!value) return std::unexpected(std::move(value.error()));
            record.extra.insert_or_assign(std::move(name), std::move(*value));
            return {};
        });
}

// Writes a section object: declared keys in row order, then `extra`.
template <class Record, std::size_t N>
void write_section(Writer& writer, const std::array<FieldCodec<Record>, N>& codecs, const Record& record,
                   const Record& defaults) {
    writer.begin_object();
    write_members(writer, codecs, record, defaults);
    for (const auto& [key, value] : record.extra) {
        writer.key(key);
        writer.json_value(value);
    }
    writer.end_object();
}

// Reads a section from a JSON object value by the record rules (members in
// the object's sorted order, so the first bad one in that order fails);
// undeclared members go into `extra`.
template <class Record, std::size_t N>
Result<void> section_from_value(const nlohmann::json& value, const std::array<FieldCodec<Record>, N>& codecs,
                                const json::RecordShape& shape, Record& record) {
    return json::read_record_value(
        value, shape,
        [&](std::size_t field, const nlohmann::json& member) { return codecs[field].from_value(member, record); },
        [&](const std::string& key, const nlohmann::json& member) -> Result<void> {
            record.extra.insert_or_assign(key, member);
            return {};
        });
}

template <class Record, std::size_t N>
Result<void> section_from_value(const nlohmann::json& value, const std::array<FieldCodec<Record>, N>& codecs,
                                std::string_view expecting, Record& record) {
    const auto keys = keys_of(codecs);
    return section_from_value(value, codecs, json::RecordShape{expecting, json::ArrayForm::none, keys}, record);
}

// A section as a JSON object value: declared keys, then `extra`.
template <class Record, std::size_t N>
nlohmann::json section_to_value(const std::array<FieldCodec<Record>, N>& codecs, const Record& record) {
    nlohmann::json object = members_to_value(codecs, record);
    for (const auto& [key, value] : record.extra) object[key] = value;
    return object;
}

}  // namespace pexlor::core::settings_codec
