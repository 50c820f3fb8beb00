#pragma once
// What the overlay thread needs of the operating system, in its own words.
// The Win32 backend (loop/win32/overlay_platform.cpp, over the rooms' win32/
// backends) serves it in the program; tests give fakes.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "overlay/messages/overlay_payloads.hpp"
#include "overlay/picture/window_picture.hpp"

namespace pexlor::overlay {

// The screen's work area (without the task bar), edges in pixels.
struct WorkArea {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    friend bool operator==(const WorkArea&, const WorkArea&) = default;
};

// One click-through, always-on-top layered window.
class LayeredWindowPort {
public:
    virtual ~LayeredWindowPort() = default;
    // Moves, resizes, fills and shows the window; `bgra` is premultiplied and
    // exactly width * height * 4 bytes. A width or height of 0 hides it.
    // Errors are the system error text ("UpdateLayeredWindow: ... (0x...)").
    virtual std::expected<void, std::string> present(std::int32_t x, std::int32_t y, std::uint32_t width,
                                                     std::uint32_t height, std::span<const std::uint8_t> bgra) = 0;
    // The same, with `draw` writing the pixels straight into the window's own
    // memory: every one of its width * height * 4 bytes, whatever they held.
    // A backend without such memory gets them from a buffer.
    using DrawPixels = std::function<void(std::span<std::uint8_t> bgra)>;
    virtual std::expected<void, std::string> present_drawn(std::int32_t x, std::int32_t y, std::uint32_t width,
                                                           std::uint32_t height, const DrawPixels& draw) {
        std::vector<std::uint8_t> bgra(std::size_t{width} * height * 4);
        draw(bgra);
        return present(x, y, width, height, bgra);
    }
    // The same, for a drawing that can leave alone what has not changed:
    // `held` says the memory still holds the bytes the last present left
    // there, at this same size; without it every byte is to be written.
    // A backend without such memory never holds them.
    using RedrawPixels = std::function<void(std::span<std::uint8_t> bgra, bool held)>;
    virtual std::expected<void, std::string> present_redrawn(std::int32_t x, std::int32_t y, std::uint32_t width,
                                                             std::uint32_t height, const RedrawPixels& draw) {
        return present_drawn(x, y, width, height, [&](std::span<std::uint8_t> bgra) { draw(bgra, false); });
    }
    // Hides the window when it is shown.
    virtual void hide() = 0;
    virtual WindowHandle handle() const = 0;
};

// The four windows, in the order they are created.
enum class OverlayWindowKind { crosshair, alert, audio, status };

struct PumpedMessages {
    std::vector<std::int32_t> hotkeys;  // WM_HOTKEY ids, in order
    bool quit = false;                  // WM_QUIT seen: the loop ends at once
    bool display_changed = false;       // WM_DISPLAYCHANGE: the screen's size may differ
};

class HotkeyService;
class RingKeyWatch;
class WindowFacts;
class WindowCaptureService;
class PresentMonitorService;
class NetService;

class OverlayPlatform {
public:
    virtual ~OverlayPlatform() = default;
    // Per-monitor DPI awareness (version 2); a failure is ignored.
    virtual void set_dpi_awareness() = 0;
    virtual std::expected<std::unique_ptr<LayeredWindowPort>, std::string> create_window(OverlayWindowKind kind) = 0;
    virtual std::uint32_t current_thread_id() = 0;
    // Sleeps until a message arrives or the timeout passes (none: no limit).
    virtual void wait_for_messages(std::optional<std::chrono::milliseconds> timeout) = 0;
    // Removes every queued message: collects hotkeys, dispatches the rest.
    virtual PumpedMessages pump_messages() = 0;
    virtual ScreenSize screen_size() = 0;
    // SPI_GETWORKAREA, else the whole screen.
    virtual WorkArea work_area() = 0;
    // The system DPI; below 96 counts as 96.
    virtual std::uint32_t system_dpi() = 0;
    // The folder the overlay's fonts come from, ending with its separator.
    virtual std::string fonts_folder() = 0;
    virtual std::chrono::steady_clock::time_point now() = 0;
    // Services that later parts of the engine plug in; without them nothing registers.
    virtual HotkeyService* hotkeys() { return nullptr; }
    virtual RingKeyWatch* key_watch() { return nullptr; }
    virtual WindowFacts* window_facts() { return nullptr; }
    virtual WindowCaptureService* window_capture() { return nullptr; }
    virtual PresentMonitorService* present_monitor() { return nullptr; }
    virtual NetService* net() { return nullptr; }
    // GetCursorPos; none when it fails.
    virtual std::optional<std::pair<std::int32_t, std::int32_t>> cursor_position() { return std::nullopt; }
};

// Wakes the overlay thread out of its wait (WM_APP posted to the thread id).
using OverlayWaker = void (*)(std::uint32_t thread_id);

class HotkeyService {
public:
    virtual ~HotkeyService() = default;
    // Registers one system-wide hotkey on the window with exactly these
    // modifiers (no no-repeat flag); false when the system refuses it.
    virtual bool register_hotkey(WindowHandle window, std::int32_t id, std::uint32_t modifiers, std::uint32_t key) = 0;
    // A failure is ignored.
    virtual void unregister(WindowHandle window, std::int32_t id) = 0;
};

// The movement-key watch behind the dynamic ring: a system-wide keyboard hook
// that only records which movement keys are held.
class RingKeyWatch {
public:
    virtual ~RingKeyWatch() = default;
    // False (after logging why) when the watch could not start.
    virtual bool install() = 0;
    // Clears the mask and stops watching.
    virtual void remove() = 0;
    // The held-movement-keys mask (bits as in ring_keys.hpp).
    virtual std::uint32_t held_keys() = 0;
};

}  // namespace pexlor::overlay
