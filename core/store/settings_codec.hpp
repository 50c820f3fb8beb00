/*
 * Pairs each settings member with its key once, so that the text form and the value form walk the
 * same tables and cannot disagree on names or order. Each section has a codec array made of
 * `field` rows, a key array derived from it by `keys_of`, and a record shape that gives the reader
 * those keys. Because the keys come from the rows, position i means the same field in the codec
 * array, the key array and the shape. The root table holds `status` and `cursor` as single rows,
 * and their own tables describe what lies inside. Aliases exist for the root only and point at
 * rows by position.
 */
#pragma once
// The rows of `Settings` and its status and cursor sections, shared by their
// text and value forms.
#include "core/store/field_codec.hpp"
#include "core/store/settings.hpp"

namespace pexlor::core::settings_codec {

// The array type is deduced from the rows, so `field` must give one type for bool, number and
// string members alike, and a new row needs no count to be changed. The member `extra` has no row:
// it takes the keys that match none of these. A member added to the struct without a row here
// would therefore be neither written under its own key nor read back into the member.
inline constexpr std::array status_codecs{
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

// Keys need to be unique only within their own section: `enabled`, `opacity` and `outline` here do
// not clash with the same words in the other tables, since each section is read as a nested object
// with its own shape.
inline constexpr std::array cursor_codecs{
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

// Row order is the order of the keys in the store text, so it follows the field order of
// `Settings`. Moving a row moves its key in the saved text and shifts the positions after it; the
// aliases below follow by themselves because they look their row up by key. `audio`, `status` and
// `cursor` each take one row here, whatever number of fields they hold.
inline constexpr std::array settings_codecs{
    field<&Settings::activeProfileId>("activeProfileId"),
    field<&Settings::overlayVisible>("overlayVisible"),
    field<&Settings::scale>("scale", drawn_only),
    field<&Settings::thickness>("thickness", drawn_only),
    field<&Settings::gap>("gap", drawn_only),
    field<&Settings::offsetX>("offsetX", drawn_only),
    field<&Settings::offsetY>("offsetY", drawn_only),
    field<&Settings::opacity>("opacity", drawn_only),
    field<&Settings::colorMask>("colorMask", drawn_only),
    field<&Settings::outline>("outline", drawn_only),
    field<&Settings::outlineColor>("outlineColor", drawn_only),
    field<&Settings::hotkeyToggle>("hotkeyToggle"),
    field<&Settings::hotkeySwitch>("hotkeySwitch"),
    field<&Settings::hotkeyMode>("hotkeyMode"),
    field<&Settings::hotkeyStatus>("hotkeyStatus"),
    field<&Settings::hotkeyCursor>("hotkeyCursor"),
    field<&Settings::magnifierZoom>("magnifierZoom", drawn_only),
    field<&Settings::magnifierSize>("magnifierSize", drawn_only),
    field<&Settings::magnifierPosX>("magnifierPosX", drawn_only),
    field<&Settings::magnifierPosY>("magnifierPosY", drawn_only),
    field<&Settings::magnifierFollowCursor>("magnifierFollowCursor"),
    field<&Settings::magnifierShape>("magnifierShape"),
    field<&Settings::magnifierShowRing>("magnifierShowRing"),
    field<&Settings::magnifierRingColor>("magnifierRingColor"),
    field<&Settings::magnifierSourceId>("magnifierSourceId"),
    field<&Settings::magnifierSourceName>("magnifierSourceName"),
    field<&Settings::hotkeyMagnifier>("hotkeyMagnifier"),
    field<&Settings::dynamicEnabled>("dynamicEnabled"),
    field<&Settings::dynamicBaseRadius>("dynamicBaseRadius", drawn_only),
    field<&Settings::dynamicMaxRadius>("dynamicMaxRadius", drawn_only),
    field<&Settings::dynamicExpandSpeed>("dynamicExpandSpeed", drawn_only),
    field<&Settings::dynamicRecoverSpeed>("dynamicRecoverSpeed", drawn_only),
    field<&Settings::dynamicOpacity>("dynamicOpacity", drawn_only),
    field<&Settings::dynamicColor>("dynamicColor", drawn_only),
    field<&Settings::dynamicThickness>("dynamicThickness", drawn_only),
    field<&Settings::dynamicShape>("dynamicShape", drawn_only),
    field<&Settings::audio>("audio"),
    field<&Settings::status>("status"),
    field<&Settings::cursor>("cursor"),
    field<&Settings::bindPosX>("bindPosX", drawn_only),
    field<&Settings::bindPosY>("bindPosY", drawn_only),
    field<&Settings::bindTextSize>("bindTextSize", drawn_only),
    field<&Settings::bindImageScale>("bindImageScale", drawn_only),
    field<&Settings::bindDurationMs>("bindDurationMs", drawn_only),
    field<&Settings::bindFadeMs>("bindFadeMs", drawn_only),
    field<&Settings::bindVolume>("bindVolume", drawn_only),
    field<&Settings::hotkeyZoomIn>("hotkeyZoomIn"),
    field<&Settings::hotkeyZoomOut>("hotkeyZoomOut"),
    field<&Settings::hotkeyZoomReset>("hotkeyZoomReset"),
    field<&Settings::startMinimized>("startMinimized"),
    field<&Settings::minimizeToTray>("minimizeToTray"),
    field<&Settings::launchOnStartup>("launchOnStartup"),
    field<&Settings::theme>("theme"),
    field<&Settings::soundEnabled>("soundEnabled"),
};

inline constexpr auto status_keys = keys_of(status_codecs);
// The quoted name is the struct's, for the reader's messages, and is no key of the store.
inline constexpr json::RecordShape status_shape{"struct StatusSettings", json::ArrayForm::none, status_keys};
inline constexpr auto cursor_keys = keys_of(cursor_codecs);
inline constexpr json::RecordShape cursor_shape{"struct CursorSettings", json::ArrayForm::none, cursor_keys};
// Must come after the codec array and before the shape, as each is a compile-time value built from
// the one before it.
inline constexpr auto settings_keys = keys_of(settings_codecs);
// Finds a row's position by a linear search over the keys, run at compile time for the aliases.
// With the present rows "hotkeyStatus" gives 14 and "status" gives 37, counted from 0.
constexpr std::size_t field_index(std::string_view key) {
    for (std::size_t i = 0; i < settings_codecs.size(); ++i)
        if (settings_codecs[i].key == key) return i;
    // An unknown key gives the row count, 54, which is one past the last valid position. The
    // lookup itself reports nothing, so a key renamed in the table must be renamed in the alias
    // list as well.
    return settings_codecs.size();
}
// Second names accepted on reading. An alias leads to the position of the primary row, so both
// names fill the same member and count as the same field when duplicates are checked. The writers
// go through the codec rows, which hold primary names alone, so a store read with an alias is
// saved without it.
inline constexpr json::FieldAlias settings_aliases[] = {
    {"console", field_index("status")},
    {"hotkeyConsole", field_index("hotkeyStatus")},
};
// The one shape here that carries aliases: inside `status` and `cursor` a member is known by its
// row's key alone.
inline constexpr json::RecordShape settings_shape{"struct Settings", json::ArrayForm::none, settings_keys,
                                                 settings_aliases};


}  // namespace pexlor::core::settings_codec
