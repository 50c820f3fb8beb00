/*
 * Sorts window messages into clicks and holds them in one mutex-guarded list until the tray loop
 * collects them. The window procedure's side appends through handle_tray_window_message, and the
 * loop drains the list before it sleeps in its message wait. A click that arrives during that wait
 * is acted on in the next pass.
 */
#include "system/tray/tray_clicks.hpp"

#include <mutex>

namespace pexlor::system {

namespace {

constexpr std::uint32_t kLeftButtonUp = 0x202;
constexpr std::uint32_t kLeftButtonDoubleClick = 0x203;
constexpr std::uint32_t kRightButtonUp = 0x205;
constexpr std::uint32_t kContextMenu = 0x7B;

struct ClickQueue {
    std::mutex mutex;
    std::vector<TrayClick> clicks;
};

ClickQueue& click_queue() {
    static ClickQueue queue;
    return queue;
}

}  // namespace

void queue_tray_click(TrayClick click) {
    auto& queue = click_queue();
    std::lock_guard lock(queue.mutex);
    queue.clicks.push_back(click);
}

std::vector<TrayClick> take_tray_clicks() {
    auto& queue = click_queue();
    std::vector<TrayClick> taken;
    // The swap hands each click out once and keeps the lock short. The loop opens the menu after
    // the lock is gone, so clicks can still be queued meanwhile.
    std::lock_guard lock(queue.mutex);
    taken.swap(queue.clicks);
    return taken;
}

TrayWindowMessage handle_tray_window_message(std::uint32_t message, std::uint64_t lparam, TrayMessageIds ids) {
    if (message == kTrayCallbackMessage) {
        // Without NOTIFYICON_VERSION the low word is the mouse message itself.
        switch (static_cast<std::uint32_t>(lparam & 0xFFFF)) {
            case kLeftButtonUp:
            case kLeftButtonDoubleClick: queue_tray_click(TrayClick::open_settings); return TrayWindowMessage::queued;
            case kRightButtonUp:
            case kContextMenu: queue_tray_click(TrayClick::show_menu); return TrayWindowMessage::queued;
            default: return TrayWindowMessage::handled;
        }
    }
    // An unregistered id is 0, which equals WM_NULL; without the first test that message would
    // open the settings.
    if (ids.show_window != 0 && message == ids.show_window) {
        queue_tray_click(TrayClick::open_settings);
        return TrayWindowMessage::queued;
    }
    if (ids.taskbar_created != 0 && message == ids.taskbar_created) return TrayWindowMessage::taskbar_created;
    return TrayWindowMessage::not_ours;
}

}  // namespace pexlor::system
