/*
 * Changes the profiles in the store and carries the change outward. The handlers edit the store
 * under its lock, release it, then write the store, re-sync the overlay and publish the state
 * before they answer. The two add handlers first turn a picked file into a profile or an error
 * message; answer_added sends the message back or hands the profile to add_profile, which stores
 * and activates it. Saving or deleting the profile behind the custom pointer updates the pointer
 * as well.
 */
#include "desktop/commands/library_commands.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "core/common/base64.hpp"
#include "core/common/white_space.hpp"
#include "core/gif/gif_decode.hpp"
#include "core/picture/image_decode.hpp"
#include "core/share/crosshair_file.hpp"
#include "core/store/library.hpp"
#include "core/store/text_bounds.hpp"
#include "core/store/record_id.hpp"
#include "core/store/record_value.hpp"
#include "desktop/commands/answers.hpp"
#include "desktop/commands/dispatcher.hpp"
#include "desktop/commands/picked_file.hpp"
#include "desktop/shell/persistence.hpp"
#include "desktop/shell/pointer_sync.hpp"
#include "desktop/shell/publication.hpp"
#include "desktop/shell/shell.hpp"
#include "desktop/shell/shell_log.hpp"
#include "desktop/shell/shell_payloads.hpp"
#include "desktop/shell/shell_services.hpp"

namespace pexlor::desktop {

namespace {

OpenFileDialog add_image_dialog() { return {"Add a crosshair image", {{"Images", kPictureExtensions}}}; }

OpenFileDialog add_file_dialog() {
    // The combined filter spells out the picture extensions, so a format added to
    // kPictureExtensions has to be added here too.
    return {"Add or import a crosshair",
            {{"Crosshairs & images", {"pexlor", "json", "png", "jpg", "jpeg", "bmp", "webp", "gif"}},
             {"Pexlor crosshair", {"pexlor", "json"}},
             {"Images", kPictureExtensions}}};
}

nlohmann::json profile_value(const core::Profile& profile) {
    auto value = core::serialize_profile(profile);
    return value.is_object() ? value : nlohmann::json(nullptr);
}

// A member `"<name>":<digits>` of a profile's compact text: where its digits
// start and end. A quotation mark inside a string is escaped, so only the
// member itself follows a comma or the opening brace unescaped.
std::optional<std::pair<std::size_t, std::size_t>> number_member(std::string_view text, std::string_view name) {
    const std::string key = '"' + std::string(name) + "\":";
    // Searches from the end. A match at 0 has no character before it to check, so the loop stops
    // there; that also keeps at - 1 from wrapping around.
    for (auto at = text.rfind(key); at != std::string_view::npos && at > 0; at = text.rfind(key, at - 1)) {
        if (text[at - 1] != ',' && text[at - 1] != '{') continue;
        const auto start = at + key.size();
        const auto end = text.find_first_not_of("0123456789", start);
        // Digits that run to the end of the piece, or a value that does not start with a digit,
        // count as not found. In {"createdAt":17,"x":1} the key starts at 1 and is 12 long, so the
        // digits span 13 to 15.
        if (end == std::string_view::npos || end == start) return std::nullopt;
        return std::pair(start, end);
    }
    return std::nullopt;
}

// The stored profile's text with the times its builder gave it (the store
// stamps its own): the same pieces around the two numbers, shared, not
// copied. A member never spans two pieces: the text breaks only around
// pixel texts. None when the text does not hold them in that order.
std::optional<TextPieces> with_times(const TextPieces& text, std::uint64_t created, std::uint64_t updated) {
    struct Found {
        std::size_t span = 0;
        std::pair<std::size_t, std::size_t> digits;
    };
    const auto& spans = text.spans();
    const auto last_of = [&](std::string_view name) -> std::optional<Found> {
        // The test comes before the decrement, so the unsigned index ends cleanly at 0 and an
        // empty list gives none.
        for (std::size_t i = spans.size(); i-- > 0;)
            if (const auto digits = number_member(spans[i].text, name)) return Found{i, *digits};
        return std::nullopt;
    };
    const auto created_at = last_of("createdAt");
    const auto updated_at = last_of("updatedAt");
    // The copy loop below moves forward only, so the digits of createdAt must end before those of
    // updatedAt start, in an earlier piece or in the same one. Otherwise a slice would end before
    // it begins.
    if (!created_at || !updated_at ||
        std::pair(created_at->span, created_at->digits.second) > std::pair(updated_at->span, updated_at->digits.first))
        return std::nullopt;
    TextPieces out;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const TextPieces::Span& span = spans[i];
        const auto part = [&](std::size_t from, std::size_t to) {
            out.append(TextPieces::Span{span.owner, span.text.substr(from, to - from)});
        };
        // The first byte of this piece not yet copied. With the times 17 and 20,
        // {"createdAt":5,"updatedAt":9} becomes the slices {"createdAt": then 17 then
        // ,"updatedAt": then 20 then the closing brace. A piece that holds neither number goes
        // over whole.
        std::size_t from = 0;
        for (const auto& [found, value] : {std::pair(*created_at, created), std::pair(*updated_at, updated)}) {
            if (found.span != i) continue;
            part(from, found.digits.first);
            out.append(std::to_string(value));
            from = found.digits.second;
        }
        part(from, span.text.size());
    }
    return out;
}

// The pointer is built from this profile when its section says so.
bool pointer_uses(Shell& shell, std::string_view id) {
    // Takes the store lock itself, so callers use it after their own locked block has ended.
    auto store = shell.store.lock();
    const auto& cursor = store->data.settings.cursor;
    return cursor.source == "profile" && cursor.profileId == id;
}

void turn_off_deleted_pointer(Shell& shell) {
    {
        // Clears the reference before the store is written, so the saved settings no longer name
        // the deleted design.
        auto store = shell.store.lock();
        auto& cursor = store->data.settings.cursor;
        cursor.enabled = false;
        cursor.source = "preset";
        cursor.profileId.clear();
    }
    persist_store(shell);
    *shell.cursor_signature.lock() = std::nullopt;
    // The outcome is kept in cursor_error: cleared on success, replaced by the new message on
    // failure. The notice below goes out either way.
    if (auto restored = restore_cursor(shell); restored) {
        *shell.cursor_error.lock() = std::nullopt;
    } else {
        shell_log()->warn("could not restore the cursor after deleting its design: {}", restored.error());
        *shell.cursor_error.lock() = restored.error();
    }
    emit_notice(shell, "The custom cursor was turned off because its design was deleted.");
}

enum class FileRoute { crosshair_file, picture };

std::string lower_ascii(std::string text) {
    // Only A to Z change, by 32 ('P' is 80, 'p' is 112), whatever the locale; the bytes of
    // non-ASCII characters stay as they are.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
    return text;
}

// A known extension decides without a look at the content, so "dot.PNG" is a picture whatever it
// holds. With another extension or none, the first character that is not white space decides: a
// brace means a crosshair file, and anything else, an empty file included, goes to the picture
// decoder.
FileRoute route_for(const std::optional<std::string>& extension, std::string_view bytes) {
    const std::string ext = extension ? lower_ascii(*extension) : std::string();
    if (ext == "pexlor" || ext == "json") return FileRoute::crosshair_file;
    if (std::find(kPictureExtensions.begin(), kPictureExtensions.end(), ext) != kPictureExtensions.end()) return FileRoute::picture;
    // The mark has to go first, or it would be taken for the first character and hide the brace.
    const auto text = without_byte_order_mark(bytes);
    const auto first = text.find_first_not_of(" \t\n\f\r");
    return first != std::string_view::npos && text[first] == '{' ? FileRoute::crosshair_file : FileRoute::picture;
}

// Answers a profile built from a picked file, or the message that stopped it.
void answer_added(CommandCall& call, std::expected<core::Profile, std::string> profile) {
    if (!profile) {
        // A failed import is a resolved answer carrying the message, not a rejection.
        call.resolve(error_answer(std::move(profile.error())));
        return;
    }
    call.resolve_text(add_profile(call.shell(), std::move(*profile)));
}

}  // namespace

std::string default_crosshair_name() { return "Crosshair"; }

TextPieces add_profile(Shell& shell, core::Profile profile) {
    // Read before the profile is moved into the store, because the answer has to carry these
    // times.
    const std::uint64_t created = profile.createdAt, updated = profile.updatedAt;
    TextPieces answer;
    {
        // Held until the answer's text is made, since the index and the reference are only good
        // while the list stays unchanged. The profile_texts lock is taken inside this one.
        auto store = shell.store.lock();
        const auto at = core::upsert_profile(*store, std::move(profile));
        const core::Profile& stored = store->data.profiles.items()[at];
        core::set_active_profile(*store, stored.id);
        // The text the next state sends: a large animation is encoded once,
        // and the answer shares it rather than building a value of its own.
        const auto entry = shell.profile_texts.lock()->texts_for(store->data.profiles).at(at);
        auto handed_in = with_times(entry->text, created, updated);
        if (handed_in) {
            answer = std::move(*handed_in);
        } else {
            // The slower way when the times could not be replaced in the text: a copy gets them,
            // and the stored record keeps its own. The replace handler turns invalid UTF-8 into
            // U+FFFD where dump would otherwise throw.
            core::Profile value = stored;
            value.createdAt = created;
            value.updatedAt = updated;
            answer.append(profile_value(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        }
    }
    persist_store(shell);
    resync_overlay(shell);
    notify_state_changed(shell);
    return answer;
}

std::expected<core::Profile, std::string> decode_image_file(std::span<const std::uint8_t> bytes, std::string name,
                                                            const core::StorePorts& ports) {
    core::Profile profile{.id = core::new_id(ports), .name = std::move(name)};
    // A new profile starts with both times equal, and add_profile returns them in its answer.
    profile.createdAt = profile.updatedAt = core::now_ms(ports);
    if (core::is_gif(bytes)) {
        auto gif = core::decode_gif(bytes);
        if (!gif) return std::unexpected(std::move(gif.error()));
        // Checked before front() is called below, which needs at least one frame.
        if (gif->frames.empty()) return std::unexpected("The GIF has no frames.");
        profile.width = gif->width;
        profile.height = gif->height;
        // The first frame doubles as the still picture. It must be copied before the next line
        // moves the frames away.
        profile.pixels = gif->frames.front().pixels;
        profile.animation = core::Animation{std::move(gif->frames)};
        return profile;
    }
    // The decoder's messages already name the failed read.
    auto picture = core::decode_image_512(bytes);
    if (!picture) return std::unexpected(std::move(picture.error()));
    profile.width = picture->width;
    profile.height = picture->height;
    profile.pixels = core::base64_encode(picture->pixels);
    return profile;
}

std::expected<core::Profile, std::string> read_import_file(const std::filesystem::path& path, std::string name,
                                                           const core::StorePorts& ports) {
    auto bytes = read_picked_file(path);
    // The file is decoded as a picture whatever its extension; only handle_profile_add_file tells
    // crosshair files apart.
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return decode_image_file(as_bytes(*bytes), std::move(name), ports);
}

void handle_profile_save(CommandCall& call) {
    Shell& shell = call.shell();
    const auto& profile = call.argument<core::Profile>(0);
    // An id that is empty or only white space stores nothing and is answered with null.
    if (core::trim_white_space(profile.id).empty()) {
        call.resolve(nullptr);
        return;
    }
    core::Profile stored;
    std::optional<std::string> refused;
    {
        auto store = shell.store.lock();
        // Checked in the same locked block as the upsert, against the record now stored under that
        // id, so no other change can slip between them and a refused profile leaves the store
        // untouched.
        refused = core::over_long_profile_text(profile, core::find_profile(store->data, profile.id));
        if (!refused) stored = store->data.profiles.at(core::upsert_profile(*store, profile));
    }
    if (refused) {
        call.reject_argument("profile", *refused);
        return;
    }
    persist_store(shell);
    resync_overlay(shell);
    // The pointer is rebuilt only when it draws this very profile.
    if (pointer_uses(shell, profile.id)) apply_cursor(shell, false);
    notify_state_changed(shell);
    call.resolve(profile_value(stored));
}

void handle_profile_delete(CommandCall& call) {
    Shell& shell = call.shell();
    const auto& id = call.argument<std::string>(0);
    {
        auto store = shell.store.lock();
        core::remove_profile(*store, id);
    }
    persist_store(shell);
    // This still works after the removal, because pointer_uses compares the id kept in the cursor
    // settings and does not look in the profile list.
    if (pointer_uses(shell, id)) turn_off_deleted_pointer(shell);
    resync_overlay(shell);
    notify_state_changed(shell);
    // The removal's outcome is not looked at, so the answer is true for an id that was not in the
    // list too.
    call.resolve(true);
}

void handle_profile_set_active(CommandCall& call) {
    Shell& shell = call.shell();
    {
        auto store = shell.store.lock();
        core::set_active_profile(*store, call.argument<std::string>(0));
    }
    persist_store(shell);
    resync_overlay(shell);
    notify_state_changed(shell);
    call.resolve(true);
}

void handle_profile_add_image(CommandCall& call) {
    const auto path = call.services().file_dialogs().open_file(add_image_dialog());
    if (!path) {
        call.resolve(nullptr);
        return;
    }
    answer_added(call, read_import_file(*path, record_name_for(*path, default_crosshair_name())));
}

void handle_profile_add_file(CommandCall& call) {
    const auto picked = pick_and_read(call, add_file_dialog());
    // pick_and_read has already answered the call here, so a second answer must not follow.
    if (!picked) return;
    const auto file_name = file_name_text(picked->path);
    const auto parts = split_file_name(file_name);
    if (route_for(parts.extension, picked->bytes) == FileRoute::crosshair_file) {
        // The result is a view into picked->bytes, which stays alive until the import below is
        // done.
        const auto text = picked_text(picked->bytes, "Could not read file: it is not a text file.");
        if (!text) {
            call.resolve(error_answer(text.error()));
            return;
        }
        answer_added(call, core::import_crosshair_file(*text));
        return;
    }
    // Only pictures take their name from the file: "scope.red.png" gives "scope.red".
    const std::string name = file_name.empty() ? default_crosshair_name() : parts.name;
    answer_added(call, decode_image_file(as_bytes(picked->bytes), name));
}

}  // namespace pexlor::desktop
