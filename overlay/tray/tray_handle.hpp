#pragma once
// The desktop side's end of the tray thread: commands in, menu choices out.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "overlay/common/channel.hpp"
#include "overlay/common/named_thread.hpp"
#include "overlay/engine/overlay_messages.hpp"
#include "overlay/tray/tray_messages.hpp"
#include "overlay/tray/tray_ports.hpp"

namespace pexlor::overlay {

// Wakes the tray thread out of its wait (WM_APP posted to the thread id).
using TrayWaker = void (*)(std::uint32_t thread_id);

class TrayHandle {
public:
    TrayHandle(Sender<TrayCommand> commands, Receiver<TrayAction> actions, std::optional<NamedThread> thread,
               std::uint32_t thread_id, TrayWaker waker);
    TrayHandle(TrayHandle&& other) noexcept;
    TrayHandle& operator=(TrayHandle&&) noexcept = delete;
    ~TrayHandle();

    // Every send is dropped once the thread has ended, and never blocks.
    void set_checks(TrayChecks checks);
    // Copies the pixels; the tray thread checks them.
    void set_icon(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height);
    // The next menu choice, without waiting.
    std::optional<TrayAction> try_action();
    // Asks the thread to remove its icon and end, and waits for it once.
    void shutdown();

    // 0: the thread could not make its window and has ended.
    std::uint32_t thread_id() const { return thread_id_; }

private:
    void send(TrayCommand command);

    Sender<TrayCommand> commands_;
    Receiver<TrayAction> actions_;
    std::optional<NamedThread> thread_;
    std::uint32_t thread_id_ = 0;
    TrayWaker waker_ = nullptr;
};

// Makes the platform on the tray thread (the window belongs to the thread that creates it).
using TrayPlatformFactory = std::function<std::unique_ptr<TrayPlatform>()>;

// Starts the pexlor-tray thread and waits until it has made its window and
// tried to add the icon. The error is the thread creation's system error.
std::expected<TrayHandle, std::string> spawn_tray_with(OverlayNotify notify, TrayChecks checks,
                                                       TrayPlatformFactory factory, TrayWaker waker);

// The program's tray: the Win32 backend (win32/tray_platform.cpp).
std::expected<TrayHandle, std::string> spawn_tray(OverlayNotify notify, TrayChecks checks);

}  // namespace pexlor::overlay
