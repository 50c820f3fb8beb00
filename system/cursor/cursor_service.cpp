/*
 * Applies a custom pointer and puts the user's own back, with a backup on disk as the record of
 * what to undo. An apply validates the payload, undoes an earlier replacement, writes the pointer
 * file, saves the backup and only then changes Arrow and reloads the scheme. If that fails, a
 * still pointer is set for the session instead, while an animated one is rolled back. Restores
 * work from the backup alone, so they do not depend on what this process remembers. Apply and
 * restore run under the one lock, and the private helpers expect it to be held already.
 */
#include "system/cursor/cursor_service.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/cursor/cursor_file.hpp"
#include "core/store/data_paths.hpp"
#include "core/store/platform_files.hpp"
#include "system/cursor/cursor_files.hpp"
#include "system/cursor/cursor_log.hpp"
#include "system/cursor/cursor_registry.hpp"

namespace pexlor::system {

namespace {

// Widening before multiplying matters where size_t has 64 bits: 65536 by 65536 would come out as 0
// in 32-bit arithmetic.
std::size_t rgba_size(std::uint32_t width, std::uint32_t height) { return std::size_t{width} * height * 4; }

// Needs a validated payload: delays is indexed by frame number, and only the validation ensures
// that both lists have the same length.
std::expected<std::vector<std::uint8_t>, std::string> animated_cursor_file(const CursorPayload& payload) {
    std::vector<core::RgbaFrame> frames;
    frames.reserve(payload.frames.size());
    for (std::size_t i = 0; i < payload.frames.size(); ++i) frames.push_back({payload.frames[i], payload.delays[i]});
    return core::write_animated_cursor(payload.width, payload.height, frames, payload.hotspot_x, payload.hotspot_y);
}

}  // namespace

// Later steps rely on these checks: the still file takes frames.front(), and the animated one
// pairs frames with delays. Hotspots count from zero, so 31 is the last column of a picture 32
// wide. Frame and variant numbers in the messages count from one.
std::expected<void, std::string> validate_cursor_payload(const CursorPayload& payload) {
    if (payload.frames.empty()) return std::unexpected(std::string("The cursor has no frames."));
    if (payload.width == 0 || payload.height == 0) return std::unexpected(std::string("The cursor has no pixels."));
    const std::size_t expected = rgba_size(payload.width, payload.height);
    for (std::size_t i = 0; i < payload.frames.size(); ++i)
        if (payload.frames[i].size() != expected)
            return std::unexpected(
                fmt::format("Frame {} has {} bytes, expected {}.", i + 1, payload.frames[i].size(), expected));
    if (payload.delays.size() != payload.frames.size())
        return std::unexpected(std::string("The cursor delay table does not match its frames."));
    if (payload.hotspot_x >= payload.width || payload.hotspot_y >= payload.height)
        return std::unexpected(std::string("The cursor hotspot is outside the image."));
    for (std::size_t i = 0; i < payload.variants.size(); ++i) {
        const auto& variant = payload.variants[i];
        if (variant.width == 0 || variant.height == 0 ||
            variant.pixels.size() != rgba_size(variant.width, variant.height))
            return std::unexpected(fmt::format("Variant {} has an invalid pixel buffer.", i + 1));
        if (variant.hotspot_x >= variant.width || variant.hotspot_y >= variant.height)
            return std::unexpected(fmt::format("Variant {} has its hotspot outside the image.", i + 1));
    }
    return {};
}

std::expected<std::vector<std::uint8_t>, std::string> still_cursor_file(const CursorPayload& payload) {
    std::vector<core::CursorFileImage> images;
    images.reserve(payload.variants.size() + 1);
    for (const auto& variant : payload.variants)
        images.push_back({variant.pixels, variant.hotspot_x, variant.hotspot_y, variant.width, variant.height});
    images.push_back({payload.frames.front(), payload.hotspot_x, payload.hotspot_y, payload.width, payload.height});
    // unique drops only neighbours, so equal widths must first be brought together, and the sort
    // must be stable to keep the variants ahead of the main picture. Variants of 64 and 32 with a
    // main picture of 32 sort to 32, 32, 64 and leave the 32 variant and the 64 one.
    std::ranges::stable_sort(images, {}, &core::CursorFileImage::width);
    const auto repeated = std::ranges::unique(images, {}, &core::CursorFileImage::width);
    images.erase(repeated.begin(), repeated.end());
    return core::write_cursor_file(images);
}

CursorService::CursorService(std::shared_ptr<CursorSystem> system, core::StorePorts ports)
    : system_(std::move(system)), ports_(std::move(ports)) {}

// The qualified name reaches the free function; unqualified, it would find this member.
CursorMetrics CursorService::read_cursor_metrics() { return system::read_cursor_metrics(*system_); }

std::expected<void, std::string> CursorService::apply_custom_cursor(const CursorPayload& payload) {
    const auto held = lock_.acquire();
    return apply_locked(payload);
}

std::expected<void, std::string> CursorService::apply_locked(const CursorPayload& payload) {
    // Checked before anything is touched, so a bad payload leaves the present pointer in place.
    if (auto valid = validate_cursor_payload(payload); !valid) return valid;
    // Must come before Arrow is read below, or the backup would record our own file as the user's
    // original. It also leaves active_ false, which stays so unless this apply succeeds.
    if (auto restored = restore_from_backup(); !restored) return std::unexpected(std::move(restored.error()));
    // Waits for the restore, because until then Arrow may still name one of these files.
    clear_stale_cursor_files(ports_);

    const bool animated = payload.frames.size() > 1;
    auto bytes = animated ? animated_cursor_file(payload) : still_cursor_file(payload);
    if (!bytes) return std::unexpected(std::move(bytes.error()));

    const std::string folder = core::cursors_dir(ports_);
    if (auto created = core::platform::create_folders(folder); !created)
        return std::unexpected(fmt::format("Could not create {}: {}", folder, created.error().message));
    const std::string path = core::join_path(folder, managed_cursor_file_name(*bytes, animated ? "ani" : "cur"));
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    // Written, flushed and put in place in one step: no moment without a file.
    if (auto written = core::platform::replace_file(path, text); !written) {
        if (written.error().at_rename)
            return std::unexpected(fmt::format("Could not finalize {}: {}", path, written.error().message));
        return std::unexpected(fmt::format("Could not write {}.tmp: {}", path, written.error().message));
    }

    auto previous = read_arrow_value(*system_);
    if (!previous) {
        delete_managed_cursor_file(path, ports_);
        return std::unexpected(std::move(previous.error()));
    }
    CursorBackup backup{.mode = CursorMode::Scheme,
                        .valueName = "Arrow",
                        .originalExists = previous->has_value(),
                        .originalType = *previous ? (*previous)->type : kRegExpandSz,
                        .originalValue = *previous ? (*previous)->text : std::string(),
                        .appliedPath = path};
    // Saved before Arrow changes. If the process ends between the two steps, a restore finds that
    // Arrow does not name our file and leaves it alone; in the other order the original value
    // would be lost.
    if (auto saved = write_cursor_backup(backup, ports_); !saved) {
        delete_managed_cursor_file(path, ports_);
        return std::unexpected(std::move(saved.error()));
    }

    // Keeps the user's value type, or REG_EXPAND_SZ where there was no value. A failed write skips
    // the reload, and both failures continue below.
    auto replaced = write_arrow_value(*system_, path, string_value_type(backup.originalType));
    if (replaced) replaced = reload_cursor_scheme(*system_);
    if (replaced) {
        active_.store(true);
        cursor_log()->info("custom cursor applied: {}", path);
        return {};
    }
    const std::string first = std::move(replaced.error());

    // Arrow goes back before the fallback is tried, since static mode means the registry is
    // already the user's. If the write itself had failed, Arrow does not name our file and this
    // changes nothing.
    if (auto put_back = restore_arrow_value(*system_, backup); !put_back) {
        undo_cursor_change(backup, path);
        return std::unexpected(fmt::format("Could not apply the cursor: {}; could not restore the previous value: {}",
                                           first, put_back.error()));
    }
    if (animated) {
        undo_cursor_change(backup, path);
        return std::unexpected(
            fmt::format("Could not apply the animated cursor: {}. Windows may block cursor-scheme changes.", first));
    }
    // The new mode is on disk before the session pointer changes, so a later restore knows to
    // leave Arrow alone and end the session pointer.
    backup.mode = CursorMode::Static;
    if (auto saved = write_cursor_backup(backup, ports_); !saved) {
        undo_cursor_change(backup, path);
        return std::unexpected(
            fmt::format("Could not apply the cursor: {}; could not save the fallback state: {}", first, saved.error()));
    }
    if (auto session = set_session_cursor(*system_, path); !session) {
        undo_cursor_change(backup, path);
        return std::unexpected(
            fmt::format("Could not apply the cursor: {}; the static fallback also failed: {}", first, session.error()));
    }
    active_.store(true);
    cursor_log()->info("custom cursor applied via the session fallback: {}", path);
    return {};
}

// Rolls back as far as it can without reporting, because the caller already has an error to
// return. The results of the reload and of the backup removal are ignored.
void CursorService::undo_cursor_change(const CursorBackup& backup, const std::string& path) {
    // Without the old value back, the backup and the file are the only way back: keep both.
    if (!restore_arrow_value(*system_, backup)) return;
    (void)reload_cursor_scheme(*system_);
    (void)remove_cursor_backup(ports_);
    delete_managed_cursor_file(path, ports_);
}

// The backup is removed last, so an error on the way leaves it and the file for another try. On
// that try Arrow may already be back; the registry step then does nothing and the reload is
// attempted again. The result is true whenever a backup was dealt with, even if the user had
// chosen another pointer meanwhile and Arrow was left alone.
std::expected<bool, std::string> CursorService::restore_from_backup() {
    auto read = read_cursor_backup(ports_);
    if (!read) return std::unexpected(std::move(read.error()));
    if (!*read) {
        active_.store(false);
        return false;
    }
    const CursorBackup& backup = **read;
    if (backup.mode == CursorMode::Scheme) {
        if (auto put_back = restore_arrow_value(*system_, backup); !put_back)
            return std::unexpected(std::move(put_back.error()));
    }
    if (auto reloaded = reload_cursor_scheme(*system_); !reloaded) {
        // In scheme mode a failed reload may leave our pointer showing, so the file and the backup
        // must stay.
        if (backup.mode == CursorMode::Scheme) return std::unexpected(std::move(reloaded.error()));
        // The registry is the user's already; only the session pointer is
        // still ours. Where reloads always fail (Wine) it is ended by the
        // user's own file, or by a standard arrow. When neither can be set
        // the user's pointer is not back: the backup stays for the next try.
        auto session = put_back_session_pointer(*system_, backup);
        if (!session)
            return std::unexpected(fmt::format("the previous pointer could not be put back: {}; {}",
                                               reloaded.error(), session.error()));
        cursor_log()->warn("{}; the {} was set for the session instead", reloaded.error(),
                           *session == SessionPointer::users_file ? "previous cursor" : "standard arrow");
    }
    // Deleted only once the scheme was reloaded or another session pointer was set.
    delete_managed_cursor_file(backup.appliedPath, ports_);
    // Only logged, because the pointer is already back; a restore from the leftover backup finds
    // Arrow no longer naming our file.
    if (auto removed = remove_cursor_backup(ports_); !removed)
        cursor_log()->warn("could not remove the cursor backup: {}", removed.error());
    active_.store(false);
    cursor_log()->info("custom cursor restored");
    return true;
}

std::expected<bool, std::string> CursorService::restore_system_cursor() {
    const auto held = lock_.acquire();
    return restore_from_backup();
}

void CursorService::restore_cursor_on_panic() {
    // try_acquire hands out no Guard, so the lock is released by hand below, also when the damage
    // mark skips the restore.
    if (!lock_.try_acquire()) return;
    // The mark means an exception left an apply or restore half done, so its state is not built
    // upon here.
    if (!lock_.damaged()) {
        if (auto restored = restore_from_backup(); !restored)
            cursor_log()->warn("could not restore the cursor during a panic: {}", restored.error());
    }
    lock_.release();
}

}  // namespace pexlor::system
