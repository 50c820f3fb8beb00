#pragma once
// The desktop side's end of the overlay engine: commands in, events out.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "overlay/common/channel.hpp"
#include "overlay/common/named_thread.hpp"
#include "overlay/engine/overlay_messages.hpp"
#include "overlay/engine/overlay_ports.hpp"

namespace pexlor::overlay {

class OverlayHandle {
public:
    OverlayHandle(Sender<OverlayCommand> commands, Receiver<OverlayEvent> events, std::optional<NamedThread> thread,
                  std::uint32_t thread_id, OverlayWaker waker);
    OverlayHandle(OverlayHandle&& other) noexcept;
    OverlayHandle& operator=(OverlayHandle&&) noexcept = delete;
    ~OverlayHandle();

    // Queues the command and wakes the thread; never fails, never blocks.
    void send(OverlayCommand command);
    // The next event, without waiting.
    std::optional<OverlayEvent> try_event();
    // Asks the thread to quit and waits for it; a second call returns at once.
    void shutdown();

    // 0: the thread could not create its windows and has ended.
    std::uint32_t thread_id() const { return thread_id_; }

private:
    Sender<OverlayCommand> commands_;
    Receiver<OverlayEvent> events_;
    std::optional<NamedThread> thread_;
    std::uint32_t thread_id_ = 0;
    OverlayWaker waker_ = nullptr;
};

// Makes the platform on the overlay thread (windows belong to the thread that creates them).
using OverlayPlatformFactory = std::function<std::unique_ptr<OverlayPlatform>()>;

// Starts the pexlor-overlay thread and waits until it has created its windows.
// The error is the thread creation's system error.
std::expected<OverlayHandle, std::string> spawn_overlay_with(OverlayNotify notify, OverlayPlatformFactory factory,
                                                             OverlayWaker waker);

// The program's overlay: the Win32 backend (win32/overlay_platform.cpp).
std::expected<OverlayHandle, std::string> spawn_overlay(OverlayNotify notify);

}  // namespace pexlor::overlay
