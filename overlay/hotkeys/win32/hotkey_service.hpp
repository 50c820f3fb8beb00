#pragma once
// System-wide hotkeys registered on a window of the calling thread, which
// then receives WM_HOTKEY.
#include "overlay/platform/overlay_ports.hpp"

namespace pexlor::overlay::win32 {

class Win32HotkeyService final : public HotkeyService {
public:
    bool register_hotkey(WindowHandle window, std::int32_t id, std::uint32_t modifiers, std::uint32_t key) override;
    void unregister(WindowHandle window, std::int32_t id) override;
};

}  // namespace pexlor::overlay::win32
