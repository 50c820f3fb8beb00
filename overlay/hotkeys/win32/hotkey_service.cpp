/*
 * Forwards hotkey registration and removal directly to Win32, keyed by window handle and id.
 */
#include "overlay/hotkeys/win32/hotkey_service.hpp"

#include <windows.h>

namespace pexlor::overlay::win32 {

bool Win32HotkeyService::register_hotkey(WindowHandle window, std::int32_t id, std::uint32_t modifiers,
                                         std::uint32_t key) {
    // The kMod* bits have the values of the MOD_* flags, so they pass through unconverted.
    return RegisterHotKey(reinterpret_cast<HWND>(window), id, modifiers, key) != FALSE;
}

void Win32HotkeyService::unregister(WindowHandle window, std::int32_t id) {
    UnregisterHotKey(reinterpret_cast<HWND>(window), id);
}

}  // namespace pexlor::overlay::win32
