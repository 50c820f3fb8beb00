#pragma once
// The movement-key watch: a low-level keyboard hook on its own thread,
// `pexlor-key-watch`. The system waits for a low-level hook on every
// keystroke of the desktop and silently removes one that keeps missing its
// timeout, so the hook must not live on the overlay thread, which blocks
// while it draws and loads fonts.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "system/common/named_thread.hpp"
#include "overlay/platform/overlay_ports.hpp"

namespace pexlor::overlay::win32 {

struct CloseHandleDeleter {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<void, CloseHandleDeleter>;

// The running hook: its thread and the event that ends the thread's loop.
struct RingHook {
    system::NamedThread thread;
    UniqueHandle stop;
};

// Starts the thread and waits for SetWindowsHookExW there; none (with the
// warning logged and no thread left) when either fails.
std::optional<RingHook> install_ring_hook();
// Clears the mask, ends the thread's loop, unhooks on that thread and joins it.
void remove_ring_hook(RingHook& hook);

class RingHookWatch final : public RingKeyWatch {
public:
    RingHookWatch() = default;
    RingHookWatch(const RingHookWatch&) = delete;
    RingHookWatch& operator=(const RingHookWatch&) = delete;
    ~RingHookWatch() override { remove(); }

    bool install() override;
    void remove() override;
    std::uint32_t held_keys() override;

private:
    std::optional<RingHook> hook_;
};

}  // namespace pexlor::overlay::win32
