/*
 * Reads and writes `Settings` as store text by running the section functions over the codec
 * tables. The root functions handle the whole object, and the overloads for `status` and `cursor`
 * do the same for a nested one. Each reader begins with a default section, so a key absent from
 * the text keeps its default.
 */
#include "core/store/settings_text.hpp"

#include "core/store/settings_codec.hpp"

namespace pexlor::core {

namespace settings_codec {

Result<void> read_into(Reader& reader, StatusSettings& field) {
    StatusSettings status = default_status_settings();
    if (auto ok = read_section(reader, status_codecs, status_shape, status); !ok) return ok;
    // Reached only when the whole section was read, so a failure halfway leaves the caller's
    // `field` as it was.
    field = std::move(status);
    return {};
}

Result<void> read_into(Reader& reader, CursorSettings& field) {
    CursorSettings cursor = default_cursor_settings();
    if (auto ok = read_section(reader, cursor_codecs, cursor_shape, cursor); !ok) return ok;
    field = std::move(cursor);
    return {};
}

void write_into(Writer& writer, const StatusSettings& value) {
    write_section(writer, status_codecs, value, default_status_settings());
}

void write_into(Writer& writer, const CursorSettings& value) {
    // The default section supplies the number written in place of a float that is not finite.
    write_section(writer, cursor_codecs, value, default_cursor_settings());
}

}  // namespace settings_codec

json::Result<Settings> read_settings(json::Reader& reader) {
    Settings settings = default_settings();
    if (auto ok = settings_codec::read_section(reader, settings_codec::settings_codecs, settings_codec::settings_shape,
                                               settings);
        !ok)
        return std::unexpected(std::move(ok.error()));
    return settings;
}

void write_settings(json::Writer& writer, const Settings& settings) {
    settings_codec::write_section(writer, settings_codec::settings_codecs, settings, default_settings());
}

}  // namespace pexlor::core
