#include "core/store/settings_text.hpp"

#include "core/store/field_codec.hpp"

namespace pexlor::core {

namespace settings_codec {

namespace {

constexpr std::array status_codecs{
    field<&StatusSettings::enabled>("enabled"),
    field<&StatusSettings::compact>("compact"),
    field<&StatusSettings::textSize>("textSize"),
    field<&StatusSettings::opacity>("opacity"),
    field<&StatusSettings::corner>("corner"),
    field<&StatusSettings::showAppearance>("showAppearance"),
    field<&StatusSettings::showMagnifier>("showMagnifier"),
    field<&StatusSettings::showRadar>("showRadar"),
    field<&StatusSettings::showCursor>("showCursor"),
    field<&StatusSettings::showProfile>("showProfile"),
    field<&StatusSettings::showFps>("showFps"),
    field<&StatusSettings::showConnection>("showConnection"),
    field<&StatusSettings::showPing>("showPing"),
    field<&StatusSettings::showLoss>("showLoss"),
    field<&StatusSettings::pingHost>("pingHost"),
    field<&StatusSettings::pingIntervalMs>("pingIntervalMs"),
};

constexpr std::array cursor_codecs{
    field<&CursorSettings::enabled>("enabled"),
    field<&CursorSettings::autoSize>("autoSize"),
    field<&CursorSettings::source>("source"),
    field<&CursorSettings::preset>("preset"),
    field<&CursorSettings::profileId>("profileId"),
    field<&CursorSettings::size>("size"),
    field<&CursorSettings::hotspotX>("hotspotX"),
    field<&CursorSettings::hotspotY>("hotspotY"),
    field<&CursorSettings::opacity>("opacity"),
    field<&CursorSettings::outline>("outline"),
    field<&CursorSettings::outlineColor>("outlineColor"),
};

constexpr std::array settings_codecs{
    field<&Settings::activeProfileId>("activeProfileId"),
    field<&Settings::overlayVisible>("overlayVisible"),
    field<&Settings::scale>("scale"),
    field<&Settings::thickness>("thickness"),
    field<&Settings::gap>("gap"),
    field<&Settings::offsetX>("offsetX"),
    field<&Settings::offsetY>("offsetY"),
    field<&Settings::opacity>("opacity"),
    field<&Settings::colorMask>("colorMask"),
    field<&Settings::outline>("outline"),
    field<&Settings::outlineColor>("outlineColor"),
    field<&Settings::hotkeyToggle>("hotkeyToggle"),
    field<&Settings::hotkeySwitch>("hotkeySwitch"),
    field<&Settings::hotkeyMode>("hotkeyMode"),
    field<&Settings::hotkeyStatus>("hotkeyStatus"),
    field<&Settings::hotkeyCursor>("hotkeyCursor"),
    field<&Settings::magnifierZoom>("magnifierZoom"),
    field<&Settings::magnifierSize>("magnifierSize"),
    field<&Settings::magnifierPosX>("magnifierPosX"),
    field<&Settings::magnifierPosY>("magnifierPosY"),
    field<&Settings::magnifierFollowCursor>("magnifierFollowCursor"),
    field<&Settings::magnifierShape>("magnifierShape"),
    field<&Settings::magnifierShowRing>("magnifierShowRing"),
    field<&Settings::magnifierRingColor>("magnifierRingColor"),
    field<&Settings::magnifierSourceId>("magnifierSourceId"),
    field<&Settings::magnifierSourceName>("magnifierSourceName"),
    field<&Settings::hotkeyMagnifier>("hotkeyMagnifier"),
    field<&Settings::dynamicEnabled>("dynamicEnabled"),
    field<&Settings::dynamicBaseRadius>("dynamicBaseRadius"),
    field<&Settings::dynamicMaxRadius>("dynamicMaxRadius"),
    field<&Settings::dynamicExpandSpeed>("dynamicExpandSpeed"),
    field<&Settings::dynamicRecoverSpeed>("dynamicRecoverSpeed"),
    field<&Settings::dynamicOpacity>("dynamicOpacity"),
    field<&Settings::dynamicColor>("dynamicColor"),
    field<&Settings::dynamicThickness>("dynamicThickness"),
    field<&Settings::dynamicShape>("dynamicShape"),
    field<&Settings::audio>("audio"),
    field<&Settings::status>("status"),
    field<&Settings::cursor>("cursor"),
    field<&Settings::bindPosX>("bindPosX"),
    field<&Settings::bindPosY>("bindPosY"),
    field<&Settings::bindTextSize>("bindTextSize"),
    field<&Settings::bindImageScale>("bindImageScale"),
    field<&Settings::bindDurationMs>("bindDurationMs"),
    field<&Settings::bindFadeMs>("bindFadeMs"),
    field<&Settings::bindVolume>("bindVolume"),
    field<&Settings::hotkeyZoomIn>("hotkeyZoomIn"),
    field<&Settings::hotkeyZoomOut>("hotkeyZoomOut"),
    field<&Settings::hotkeyZoomReset>("hotkeyZoomReset"),
    field<&Settings::startMinimized>("startMinimized"),
    field<&Settings::minimizeToTray>("minimizeToTray"),
    field<&Settings::launchOnStartup>("launchOnStartup"),
    field<&Settings::theme>("theme"),
    field<&Settings::soundEnabled>("soundEnabled"),
};
static_assert(settings_codecs.size() == 54);

constexpr auto status_keys = keys_of(status_codecs);
constexpr json::RecordShape status_shape{"struct StatusSettings", "", status_keys};
constexpr auto cursor_keys = keys_of(cursor_codecs);
constexpr json::RecordShape cursor_shape{"struct CursorSettings", "", cursor_keys};
constexpr auto settings_keys = keys_of(settings_codecs);
constexpr std::size_t field_index(std::string_view key) {
    for (std::size_t i = 0; i < settings_codecs.size(); ++i)
        if (settings_codecs[i].key == key) return i;
    return settings_codecs.size();
}
constexpr json::FieldAlias settings_aliases[] = {
    {"console", field_index("status")},
    {"hotkeyConsole", field_index("hotkeyStatus")},
};
constexpr json::RecordShape settings_shape{"struct Settings", "", settings_keys, settings_aliases};

}  // namespace

Result<void> read_into(Reader& reader, StatusSettings& field) {
    StatusSettings status = default_status_settings();
    if (auto ok = read_section(reader, status_codecs, status_shape, status); !ok) return ok;
    field = std::move(status);
    return {};
}

Result<void> read_into(Reader& reader, CursorSettings& field) {
    CursorSettings cursor = default_cursor_settings();
    if (auto ok = read_section(reader, cursor_codecs, cursor_shape, cursor); !ok) return ok;
    field = std::move(cursor);
    return {};
}

void write_into(Writer& writer, const StatusSettings& value, const StatusSettings&) {
    write_section(writer, status_codecs, value, default_status_settings());
}

void write_into(Writer& writer, const CursorSettings& value, const CursorSettings&) {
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
