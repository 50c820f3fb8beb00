#pragma once
// The desktop side's end of the overlay engine: commands in, events out.
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "system/common/thread_handle.hpp"
#include "overlay/messages/overlay_messages.hpp"
#include "overlay/platform/overlay_ports.hpp"

namespace pexlor::overlay {

class OverlayHandle : public system::ThreadHandle<OverlayCommand, OverlayEvent, command::Quit> {
public:
    using ThreadHandle::ThreadHandle;

    std::optional<OverlayEvent> try_event() { return try_receive(); }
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
