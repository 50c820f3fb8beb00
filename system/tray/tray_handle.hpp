#pragma once
// The desktop side's end of the tray thread: commands in, menu choices out.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "system/common/thread_handle.hpp"
#include "system/common/wake_notify.hpp"
#include "system/tray/tray_messages.hpp"
#include "system/tray/tray_ports.hpp"

namespace pexlor::system {

// Wakes the tray thread out of its wait (WM_APP posted to the thread id).
using TrayWaker = ThreadWaker;

class TrayHandle : private ThreadHandle<TrayCommand, TrayAction, tray_command::Shutdown> {
public:
    using ThreadHandle::ThreadHandle;
    using ThreadHandle::CommandType;
    using ThreadHandle::EventType;

    // Every send is dropped once the thread has ended, and never blocks.
    void set_checks(TrayChecks checks);
    // Copies the pixels; the tray thread checks them.
    void set_icon(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height);
    // The next menu choice, without waiting.
    std::optional<TrayAction> try_action() { return try_receive(); }
    // Asks the thread to remove its icon and end, and waits for it once.
    using ThreadHandle::shutdown;

    // 0: the thread could not make its window and has ended.
    using ThreadHandle::thread_id;
};

// Makes the platform on the tray thread (the window belongs to the thread that creates it).
using TrayPlatformFactory = std::function<std::unique_ptr<TrayPlatform>()>;

// Starts the pexlor-tray thread and waits until it has made its window; the
// thread adds the icon after. The error is the thread creation's system error.
std::expected<TrayHandle, std::string> spawn_tray_with(WakeNotify notify, TrayChecks checks,
                                                       TrayPlatformFactory factory, TrayWaker waker);

// The program's tray: the Win32 backend (win32/tray_platform.cpp).
std::expected<TrayHandle, std::string> spawn_tray(WakeNotify notify, TrayChecks checks);

}  // namespace pexlor::system
