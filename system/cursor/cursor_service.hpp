#pragma once
// The Windows arrow pointer replaced by a file of our own and put back: the
// apply with its validation, naming and roll-back, the restore, and the
// crash-time restore. One service per process owns the pointer lock and the
// flag that says whether a custom pointer is in place.
//
// States, each recognisable from the backup (cursor_backup.hpp):
//   default          no backup; Arrow is the user's own (or absent)
//   replaced         mode scheme; Arrow names the managed file
//   session fallback mode static; Arrow put back, the pointer set for this
//                    Windows session only (SetSystemCursor)
#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "core/store/store_ports.hpp"
#include "system/cursor/cursor_backup.hpp"
#include "system/cursor/cursor_lock.hpp"
#include "system/cursor/cursor_metrics.hpp"
#include "system/cursor/cursor_system.hpp"

namespace pexlor::system {

// A further picture for the file of a still pointer.
struct CursorVariant {
    std::vector<std::uint8_t> pixels;  // RGBA, straight alpha, top row first
    std::uint32_t hotspot_x = 0;
    std::uint32_t hotspot_y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// One frame makes a still pointer, two or more an animated one.
struct CursorPayload {
    std::vector<std::vector<std::uint8_t>> frames;  // each width * height * 4 RGBA bytes
    std::vector<std::uint32_t> delays;              // milliseconds, one per frame
    std::vector<CursorVariant> variants;            // validated, but unused when animated
    std::uint32_t hotspot_x = 0;
    std::uint32_t hotspot_y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

class CursorService {
public:
    // `ports` names the data folder (its cursors sub-folder holds our files).
    CursorService(std::shared_ptr<CursorSystem> system, core::StorePorts ports);
    CursorService(const CursorService&) = delete;
    CursorService& operator=(const CursorService&) = delete;

    // Restores an earlier replacement first, so a caller may apply again
    // without restoring. Callers never hold the lock.
    std::expected<void, std::string> apply_custom_cursor(const CursorPayload& payload);
    // True when a replaced pointer was put back, false when there was nothing to put back.
    std::expected<bool, std::string> restore_system_cursor();
    // For the crash handler: never waits. Does nothing while an apply or a
    // restore holds the lock (on any thread, this one included) or after one
    // was abandoned by an exception.
    void restore_cursor_on_panic();
    bool custom_cursor_active() const { return active_.load(); }
    CursorMetrics read_cursor_metrics();

    CursorLock& lock() { return lock_; }

private:
    std::expected<bool, std::string> restore_from_backup();
    void undo_cursor_change(const CursorBackup& backup, const std::string& path);
    std::expected<void, std::string> apply_locked(const CursorPayload& payload);

    std::shared_ptr<CursorSystem> system_;
    core::StorePorts ports_;
    CursorLock lock_;
    std::atomic<bool> active_{false};
};

// Validation of a payload: the first problem, or nothing.
std::expected<void, std::string> validate_cursor_payload(const CursorPayload& payload);
// The file of a still pointer: the variants and the main picture, narrowest
// first; of equal widths the first given stays, so a variant wins over the
// main picture.
std::expected<std::vector<std::uint8_t>, std::string> still_cursor_file(const CursorPayload& payload);

}  // namespace pexlor::system
