/*
 * Saves, deletes, adds, plays and previews binds, whose records live in the store and whose
 * pictures or sounds are asset files named by them. Adding a file goes from the dialog through a
 * content check for images to the saved asset, and only then to the record. Saving and adding
 * share one path that checks the texts, stores the bind, writes the store and tells the rest of
 * the program. The store lock is held only for short lookups and changes, with file work and
 * publishing done after it is released.
 */
#include "desktop/commands/bind_commands.hpp"

#include <algorithm>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "core/common/base64.hpp"
#include "core/common/white_space.hpp"
#include "core/gif/gif_decode.hpp"
#include "core/picture/image_decode.hpp"
#include "core/store/assets.hpp"
#include "core/store/library.hpp"
#include "core/store/record_id.hpp"
#include "core/store/record_value.hpp"
#include "core/store/text_bounds.hpp"
#include "desktop/commands/answers.hpp"
#include "desktop/commands/dispatcher.hpp"
#include "desktop/commands/picked_file.hpp"
#include "desktop/shell/binds.hpp"
#include "desktop/shell/persistence.hpp"
#include "desktop/shell/publication.hpp"
#include "desktop/shell/shell.hpp"
#include "desktop/shell/shell_services.hpp"

namespace pexlor::desktop {

namespace {

// What differs between adding an image and a sound. `kind` is written into the stored bind and
// also decides whether the content is checked as a picture; `fallback_name` is used when the
// picked path yields no file name.
struct BindFileKind {
    OpenFileDialog dialog;
    std::string_view fallback_name;
    std::string_view kind;
    std::uint64_t read_limit;
};

BindFileKind image_kind() {
    return {{"Add a bind image", {{"Images", kPictureExtensions}}}, "Bind", "image",
            kPickedFileLimit};
}

BindFileKind sound_kind() {
    return {{"Add a bind sound", {{"Audio", {"wav", "mp3", "ogg"}}}}, "Sound", "sound", kPickedSoundLimit};
}

// The zeros are also what a sound bind is stored with, since sounds skip the picture check.
struct PictureFacts {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool animated = false;
};

// Checked by content alone; the pixels are not kept, the file is.
std::expected<PictureFacts, std::string> check_picture(std::span<const std::uint8_t> bytes) {
    // GIFs go first through their own decoder because the frames must be counted: two or more make
    // the bind animated, while a GIF of one frame counts as a still picture.
    if (core::is_gif(bytes)) {
        auto gif = core::decode_gif(bytes);
        if (!gif) return std::unexpected(std::move(gif.error()));
        return PictureFacts{gif->width, gif->height, gif->frames.size() >= 2};
    }
    // The decoder's messages already name the failed read.
    auto picture = core::decode_image_512(bytes);
    if (!picture) return std::unexpected(std::move(picture.error()));
    return PictureFacts{picture->width, picture->height, false};
}

// Written, pushed and published; a copy of the stored bind. Refused, with
// nothing stored, for a text over its bound that the stored bind does not hold.
std::expected<core::Bind, std::string> store_bind(Shell& shell, const core::Bind& bind) {
    core::Bind stored;
    {
        // The block ends the lock before the store is persisted and published. The copy is made
        // inside it, because a reference into the list could be changed or moved by another thread
        // once the lock is gone.
        auto store = shell.store.lock();
        // Comes before the upsert, which would replace the stored bind that the new texts are
        // compared with.
        if (auto refused = core::over_long_bind_text(bind, core::find_bind(store->data, bind.id)))
            return std::unexpected(std::move(*refused));
        // The upsert gives the bind's position in the list, whether it was added or replaced.
        stored = store->data.binds.at(core::upsert_bind(*store, bind));
    }
    persist_store(shell);
    push_binds(shell);
    notify_state_changed(shell);
    return stored;
}

// Each step can end the command with an error answer, and the order keeps a failure from leaving
// anything behind: a bad picture is refused before a file is saved, and a refused bind has its
// file deleted again.
void add_bind_from_file(CommandCall& call, const BindFileKind& kind) {
    const auto picked = pick_and_read(call, kind.dialog, kind.read_limit);
    if (!picked) return;
    const std::string file_name = file_name_text(picked->path);
    const auto parts = split_file_name(file_name);
    const std::string& bytes = picked->bytes;
    PictureFacts facts;
    if (kind.kind == "image") {
        auto checked = check_picture(as_bytes(bytes));
        if (!checked) {
            call.resolve(error_answer(std::move(checked.error())));
            return;
        }
        facts = *checked;
    }
    // Saved before the record is made, since the record needs the asset's name. A file without an
    // extension passes an empty one.
    auto asset = core::save_asset(as_bytes(bytes), parts.extension.value_or(""));
    if (!asset) {
        call.resolve(error_answer(std::move(asset.error())));
        return;
    }

    core::Bind bind;
    bind.id = core::new_id();
    bind.name = file_name.empty() ? std::string(kind.fallback_name) : parts.name;
    bind.kind = std::string(kind.kind);
    // One reading of the clock for both, so a new bind's two times are exactly equal.
    bind.createdAt = bind.updatedAt = core::now_ms();
    bind.asset = std::move(*asset);
    bind.width = facts.width;
    bind.height = facts.height;
    bind.animated = facts.animated;
    // No stored bind names the file after a refusal, so it is removed. The result of the deletion
    // is dropped, because the refusal is what the page needs to hear.
    if (auto stored = store_bind(call.shell(), bind); !stored) {
        (void)core::delete_asset(*bind.asset);
        call.resolve(error_answer(core::as_sentence(std::move(stored.error()))));
        return;
    }
    call.resolve(core::serialize_bind(bind));
}

}  // namespace

// An extension outside this list, or none at all, is given as PNG.
std::string_view bind_preview_mime(std::string_view asset_name) {
    const auto extension = split_file_name(asset_name).extension;
    if (extension == "gif") return "image/gif";
    if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
    if (extension == "bmp") return "image/bmp";
    if (extension == "webp") return "image/webp";
    return "image/png";
}

void handle_bind_save(CommandCall& call) {
    const auto& bind = call.argument<core::Bind>(0);
    // An id that is empty or only white space answers null, and nothing is stored.
    if (core::trim_white_space(bind.id).empty()) {
        call.resolve(nullptr);
        return;
    }
    auto stored = store_bind(call.shell(), bind);
    if (!stored) {
        // The argument reader lets over-long texts through, so this is where they are turned down,
        // as a fault of the `bind` argument.
        call.reject_argument("bind", stored.error());
        return;
    }
    call.resolve(core::serialize_bind(*stored));
}

void handle_bind_delete(CommandCall& call) {
    Shell& shell = call.shell();
    const auto& id = call.argument<std::string>(0);
    std::optional<std::string> asset;
    {
        auto store = shell.store.lock();
        // The asset's name is copied out, since the pointer is into the store and the record is
        // about to be removed.
        if (const core::Bind* bind = core::find_bind(store->data, id)) asset = bind->asset;
    }
    bool still_named = false;
    {
        auto store = shell.store.lock();
        // Removed before the search below, or the bind would find itself among those that name the
        // file and its file would never be deleted.
        core::remove_bind(*store, id);
        // A bind saved as a copy of another names the same file.
        if (asset)
            still_named = std::any_of(store->data.binds.begin(), store->data.binds.end(),
                                      [&](const core::Bind& other) { return other.asset == asset; });
    }
    // With two binds naming one file, deleting the first keeps the file and deleting the second
    // removes it. A bind without an asset has nothing to delete.
    if (asset && !still_named) (void)core::delete_asset(*asset);
    persist_store(shell);
    push_binds(shell);
    notify_state_changed(shell);
    // An id that is not in the store also answers true.
    call.resolve(true);
}

void handle_bind_add_image(CommandCall& call) { add_bind_from_file(call, image_kind()); }

void handle_bind_add_sound(CommandCall& call) { add_bind_from_file(call, sound_kind()); }

void handle_bind_trigger(CommandCall& call) {
    Shell& shell = call.shell();
    const auto& id = call.argument<std::string>(0);
    bool sound = false;
    {
        auto store = shell.store.lock();
        const core::Bind* bind = core::find_bind(store->data, id);
        // Reduced to a flag under the lock, so the pointer is not used after it. An unknown id is
        // no sound and goes to the overlay.
        sound = bind != nullptr && bind->kind == "sound";
    }
    if (sound) {
        play_bind_sound(shell, id, call.services().bind_sounds());
    } else {
        shell.overlay.send(overlay::command::TriggerBind{id});
    }
    call.resolve(nullptr);
}

void handle_bind_preview(CommandCall& call) {
    // A copy, so that reading the file and encoding it do not hold up others waiting for the
    // store.
    std::optional<core::Bind> bind;
    {
        auto store = call.shell().store.lock();
        if (const core::Bind* found = core::find_bind(store->data, call.argument<std::string>(0))) bind = *found;
    }
    // A sound, an unknown id and an image without a file all answer null.
    if (!bind || bind->kind != "image" || !bind->asset) {
        call.resolve(nullptr);
        return;
    }
    // A name that is no plain file name is refused here like a missing file.
    const auto bytes = core::read_asset(*bind->asset);
    if (!bytes) {
        call.resolve(nullptr);
        return;
    }
    // The whole picture travels inside the answer as text. Base64 turns 3 bytes into 4 characters,
    // so a file of 300 kB becomes about 400 kB.
    call.resolve({{"dataUrl", fmt::format("data:{};base64,{}", bind_preview_mime(*bind->asset), core::base64_encode(*bytes))}});
}

}  // namespace pexlor::desktop
