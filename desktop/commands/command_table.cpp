/*
 * Ties each command name of the page to its argument list and handler, and looks names up. The
 * first lookup groups the table by name length and keeps the groups, so later ones compare only a
 * few names. The dispatcher reads arguments in the order listed here and handlers fetch them by
 * position, so a list and its handler must change together.
 */
#include "desktop/commands/command_table.hpp"

#include <array>
#include <vector>

#include "desktop/commands/audio_commands.hpp"
#include "desktop/commands/bind_commands.hpp"
#include "desktop/commands/cursor_commands.hpp"
#include "desktop/commands/equalizer_commands.hpp"
#include "desktop/commands/help_update_commands.hpp"
#include "desktop/commands/library_commands.hpp"
#include "desktop/commands/share_commands.hpp"
#include "desktop/commands/state_commands.hpp"

namespace pexlor::desktop {

namespace {

using Kind = ArgumentKind;

// The argument lists are named arrays because `CommandSpec` keeps only a span, which does not own
// its elements; these live as long as the program.
constexpr CommandArgument kPartial[] = {{"partial", Kind::any}};
constexpr CommandArgument kVisible[] = {{"visible", Kind::boolean}};
constexpr CommandArgument kId[] = {{"id", Kind::text}};
constexpr CommandArgument kProfile[] = {{"profile", Kind::record}};
constexpr CommandArgument kCode[] = {{"code", Kind::text}};
constexpr CommandArgument kPreset[] = {{"preset", Kind::text}};
constexpr CommandArgument kBind[] = {{"bind", Kind::record}};
constexpr CommandArgument kEnabled[] = {{"enabled", Kind::boolean}};
constexpr CommandArgument kActive[] = {{"active", Kind::boolean}};
// `handle_audio_apply_custom` takes the preamp as argument 0 and the gains as argument 1, each by
// its exact type, so swapping the two here would make its `std::get` throw.
constexpr CommandArgument kCustomCurve[] = {{"preamp", Kind::integer}, {"gains", Kind::integer_list}};
constexpr CommandArgument kCustomProfile[] = {
    {"name", Kind::text}, {"preamp", Kind::integer}, {"gains", Kind::integer_list}};
constexpr CommandArgument kName[] = {{"name", Kind::text}};
constexpr CommandArgument kEffect[] = {
    {"effect", Kind::text}, {"enabled", Kind::boolean}, {"value", Kind::optional_integer}};

constexpr std::span<const CommandArgument> kNone;

// The third column is true when the command needs the `Shell`; the dispatcher then rejects the
// request if none is registered. The help and update commands have false and can run without one.
// Names must be unique, since the lookup returns the first match in table order.
const CommandSpec kCommands[] = {
    {"state_get", kNone, true, handle_state_get},
    {"settings_update", kPartial, true, handle_settings_update},
    {"overlay_set_visible", kVisible, true, handle_overlay_set_visible},
    {"overlay_toggle", kNone, true, handle_overlay_toggle},
    {"magnifier_list_sources", kNone, true, handle_magnifier_list_sources},
    {"help_open_guide", kNone, false, handle_help_open_guide},
    {"help_open_discord", kNone, false, handle_help_open_discord},
    {"update_check", kNone, false, handle_update_check},
    {"update_download_and_install", kNone, false, handle_update_download_and_install},
    {"profile_save", kProfile, true, handle_profile_save},
    {"profile_delete", kId, true, handle_profile_delete},
    {"profile_set_active", kId, true, handle_profile_set_active},
    {"profile_add_image", kNone, true, handle_profile_add_image},
    {"profile_add_file", kNone, true, handle_profile_add_file},
    {"profile_export", kId, true, handle_profile_export},
    {"profile_import", kNone, true, handle_profile_import},
    {"profile_export_code", kId, true, handle_profile_export_code},
    {"profile_import_code", kCode, true, handle_profile_import_code},
    {"cursor_presets", kNone, true, handle_cursor_presets},
    {"cursor_preset_to_profile", kPreset, true, handle_cursor_preset_to_profile},
    {"cursor_import_image", kNone, true, handle_cursor_import_image},
    {"cursor_metrics", kNone, true, handle_cursor_metrics},
    {"cursor_restore", kNone, true, handle_cursor_restore},
    {"bind_save", kBind, true, handle_bind_save},
    {"bind_delete", kId, true, handle_bind_delete},
    {"bind_add_image", kNone, true, handle_bind_add_image},
    {"bind_add_sound", kNone, true, handle_bind_add_sound},
    {"bind_trigger", kId, true, handle_bind_trigger},
    {"bind_preview", kId, true, handle_bind_preview},
    {"audio_status", kNone, true, handle_audio_status},
    {"audio_refresh_status", kNone, true, handle_audio_refresh_status},
    {"audio_set_overlay", kEnabled, true, handle_audio_set_overlay},
    {"audio_set_view_active", kActive, true, handle_audio_set_view_active},
    {"audio_latest_frame", kNone, true, handle_audio_latest_frame},
    {"audio_update", kPartial, true, handle_audio_update},
    {"audio_list_devices", kNone, true, handle_audio_list_devices},
    {"audio_set_enabled", kEnabled, true, handle_audio_set_enabled},
    {"audio_apply_profile", kId, true, handle_audio_apply_profile},
    {"audio_apply_custom", kCustomCurve, true, handle_audio_apply_custom},
    {"audio_save_custom_profile", kCustomProfile, true, handle_audio_save_custom_profile},
    {"audio_delete_custom_profile", kName, true, handle_audio_delete_custom_profile},
    {"audio_set_effect", kEffect, true, handle_audio_set_effect},
    {"audio_disable_and_restore", kNone, true, handle_audio_disable_and_restore},
    {"audio_open_config_folder", kNone, true, handle_audio_open_config_folder},
    {"audio_open_configurator", kNone, true, handle_audio_open_configurator},
};

// The length of `audio_delete_custom_profile` and `update_download_and_install`. Raise it before
// adding a longer name: `make_buckets` uses the length as an index without a check and would go
// past the array.
constexpr std::size_t kLongestName = 27;

// The commands of each name length, so a lookup compares only names that can match.
using LengthBuckets = std::array<std::vector<const CommandSpec*>, kLongestName + 1>;

LengthBuckets make_buckets() {
    LengthBuckets buckets;
    for (const auto& command : kCommands) buckets[command.name.size()].push_back(&command);
    return buckets;
}

}  // namespace

std::span<const CommandSpec> command_table() { return kCommands; }

const CommandSpec* find_command(std::string_view name) {
    static const LengthBuckets buckets = make_buckets();
    // There are 28 slots, 0 to 27, so a name of 28 or more characters stops here before it can
    // index past the end. An empty name reaches slot 0, which holds nothing, and also gives null.
    if (name.size() >= buckets.size()) return nullptr;
    for (const CommandSpec* command : buckets[name.size()])
        if (command->name == name) return command;
    return nullptr;
}

}  // namespace pexlor::desktop
