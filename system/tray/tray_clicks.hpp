#pragma once
// The clicks the tray window's procedure queues for the tray loop, and the
// rule that turns a window message into one. The queue is process-wide: the
// procedure has no other way to reach the loop's state.
#include <cstdint>
#include <vector>

namespace pexlor::system {

enum class TrayClick : std::uint8_t { open_settings = 0, show_menu = 1 };

// Takes the queue's lock only to append.
void queue_tray_click(TrayClick click);
// The whole queue, oldest first, leaving it empty.
std::vector<TrayClick> take_tray_clicks();

inline constexpr std::uint32_t kTrayWakeMessage = 0x8000;      // WM_APP
inline constexpr std::uint32_t kTrayCallbackMessage = 0x8001;  // WM_APP + 1

// The registered message numbers the window answers; 0 when registration failed.
struct TrayMessageIds {
    std::uint32_t show_window = 0;      // PexlorShowWindow
    std::uint32_t taskbar_created = 0;  // TaskbarCreated
};

enum class TrayWindowMessage {
    not_ours,         // DefWindowProcW
    handled,          // answered 0, nothing queued
    queued,           // answered 0, a click queued
    taskbar_created,  // answered 0; the icon must be added again
};

// Queues the click a message stands for; runs inside the window procedure.
TrayWindowMessage handle_tray_window_message(std::uint32_t message, std::uint64_t lparam, TrayMessageIds ids);

}  // namespace pexlor::system
