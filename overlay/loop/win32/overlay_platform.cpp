// The overlay thread's Win32 backend: windows, the message wait and pump,
// the screen size, the WM_APP wake, hotkeys, the movement-key watch, the
// window queries, window capture, the frame-rate and ping services and the
// pointer position.
#include "overlay/loop/win32/overlay_platform.hpp"

#include <windows.h>

#include <algorithm>

#include "core/common/utf16.hpp"
#include "overlay/capture/graphics_capture.hpp"
#include "overlay/loop/overlay_handle.hpp"
#include "overlay/hotkeys/win32/hotkey_service.hpp"
#include "overlay/platform/win32/layered_window.hpp"
#include "system/common/win32/missing_declarations.hpp"
#include "overlay/metrics/win32/net_service.hpp"
#include "overlay/metrics/win32/present_monitor.hpp"
#include "overlay/ring/win32/ring_key_watch.hpp"
#include "overlay/capture/win32/window_capture.hpp"
#include "overlay/capture/win32/window_facts.hpp"

namespace pexlor::overlay {

namespace {

// QS_ALLINPUT as it was before Windows 8 (0x4FF): keys, mouse, posted, sent,
// paint, timer and hot-key messages. The header's newer value adds the touch
// and pointer bits, input this thread never handles.
constexpr DWORD kWakeMask = QS_KEY | QS_MOUSEMOVE | QS_MOUSEBUTTON | QS_POSTMESSAGE | QS_TIMER | QS_PAINT |
                            QS_SENDMESSAGE | QS_HOTKEY | QS_RAWINPUT;
// The first eight flags add up to 0xFF and QS_RAWINPUT adds 0x400, which leaves bit 0x100 clear. A
// Windows header that defines one of them differently stops the build here instead of silently
// changing what wakes the thread.
static_assert(kWakeMask == 0x4FF);

// Owns the services it hands out: the getters return plain pointers into this object, so callers
// must not delete them or use them after the platform is destroyed.
class Win32OverlayPlatform final : public OverlayPlatform {
public:
    // The function is looked up at run time because older Windows versions lack it, and a direct
    // import would keep the program from starting there. It has to run before the first window is
    // made, since awareness set later does not apply to windows that already exist.
    void set_dpi_awareness() override {
        if (auto user32 = GetModuleHandleW(L"user32.dll")) {
            auto set_context = reinterpret_cast<SetProcessDpiAwarenessContextFunction>(
                reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")));
            if (set_context != nullptr) set_context(per_monitor_aware_v2_context());  // a failure is ignored
        }
    }

    std::expected<std::unique_ptr<LayeredWindowPort>, std::string> create_window(OverlayWindowKind kind) override {
        // Indexed by the numeric value of the kind, so the names must stay in the enumerators'
        // order, and a new kind needs its own entry here.
        static constexpr const wchar_t* kClasses[] = {L"PexlorOverlayWindow", L"PexlorAlertWindow",
                                                      L"PexlorAudioWindow", L"PexlorStatusWindow"};
        auto window = win32::LayeredWindow::create(kClasses[static_cast<int>(kind)]);
        if (!window) return std::unexpected(std::move(window.error()));
        return std::unique_ptr<LayeredWindowPort>(std::move(*window));
    }

    std::uint32_t current_thread_id() override { return GetCurrentThreadId(); }

    // No timeout means wait until a message comes; zero returns at once. The value must not be
    // negative, as -1 would convert to the same number as INFINITE.
    void wait_for_messages(std::optional<std::chrono::milliseconds> timeout) override {
        const DWORD milliseconds = timeout ? static_cast<DWORD>(timeout->count()) : INFINITE;
        // With no handles and no flags, the wait ends only for input that arrived since the queue
        // was last examined. Messages already seen but left in the queue would not end it, which
        // is why pump_messages reads until the queue is empty.
        MsgWaitForMultipleObjectsEx(0, nullptr, milliseconds, kWakeMask, 0);
    }

    PumpedMessages pump_messages() override {
        PumpedMessages result;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_HOTKEY) {
                // Gathered in queue order with repeats kept, so two presses between passes give
                // two entries. The number is the id the hotkey was registered with.
                result.hotkeys.push_back(static_cast<std::int32_t>(message.wParam));
                continue;
            }
            if (message.message == WM_QUIT) {
                // Returns without draining the rest or asking for a display change; hotkeys
                // gathered before the quit are still in the result.
                result.quit = true;
                return result;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // Asked only after the loop, so that a change noted while a message was being dispatched
        // is reported in this same pass.
        result.display_changed = win32::take_display_change();
        return result;
    }

    ScreenSize screen_size() override { return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

    WorkArea work_area() override {
        RECT area{};
        // The primary monitor's area without the taskbar, given as edges and not as a size; if the
        // query fails, the whole screen stands in.
        if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0)) return {area.left, area.top, area.right, area.bottom};
        const auto screen = screen_size();
        return {0, 0, screen.width, screen.height};
    }

    std::uint32_t system_dpi() override {
        UINT dpi = 96;
        if (auto user32 = GetModuleHandleW(L"user32.dll")) {
            auto get_dpi = reinterpret_cast<GetDpiForSystemFunction>(
                reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForSystem")));
            if (get_dpi != nullptr) dpi = get_dpi();
        }
        // 96 is the unscaled value, so a scale worked out from the result is never below 1: 144
        // stays 144, while 0 becomes 96.
        return std::max<UINT>(dpi, 96);
    }

    std::string fonts_folder() override {
        wchar_t buffer[MAX_PATH + 1];
        const UINT length = GetWindowsDirectoryW(buffer, MAX_PATH + 1);
        // Zero is a failure, and a length above MAX_PATH is the buffer size Windows would have
        // needed, not a count of characters written. Both give an empty string.
        if (length == 0 || length > MAX_PATH) return {};
        auto folder = core::utf16_to_utf8(
            std::u16string_view(reinterpret_cast<const char16_t*>(buffer), length));
        if (!folder) return {};
        if (folder->back() != '\\') *folder += '\\';
        return *folder + "Fonts\\";
    }

    std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }

    HotkeyService* hotkeys() override { return &hotkeys_; }
    RingKeyWatch* key_watch() override { return &key_watch_; }
    WindowFacts* window_facts() override { return &window_facts_; }
    WindowCaptureService* window_capture() override { return window_capture_.get(); }
    PresentMonitorService* present_monitor() override { return present_monitor_.get(); }
    NetService* net() override { return net_.get(); }
    std::optional<std::pair<std::int32_t, std::int32_t>> cursor_position() override {
        POINT point{};
        if (!GetCursorPos(&point)) return std::nullopt;
        return std::pair{static_cast<std::int32_t>(point.x), static_cast<std::int32_t>(point.y)};
    }

private:
    win32::Win32HotkeyService hotkeys_;
    win32::RingHookWatch key_watch_;
    win32::Win32WindowFacts window_facts_;
    std::unique_ptr<WindowCaptureService> window_capture_ =
        std::make_unique<GraphicsCapture>(win32::make_graphics_capture_api());
    std::unique_ptr<PresentMonitorService> present_monitor_ = win32::make_present_monitor_service();
    std::unique_ptr<NetService> net_ = win32::make_net_service();
};

}  // namespace

std::unique_ptr<OverlayPlatform> make_win32_overlay_platform() { return std::make_unique<Win32OverlayPlatform>(); }

void wake_overlay_thread(std::uint32_t thread_id) {
    // Posted to the thread and not to a window: it ends the wait because kWakeMask includes posted
    // messages, and pump_messages then removes it without any window procedure running.
    PostThreadMessageW(thread_id, WM_APP, 0, 0);  // a failed post is ignored
}

// Passes on a function that makes the platform, not a finished one, so spawn_overlay_with decides
// when it is built.
std::expected<OverlayHandle, std::string> spawn_overlay(OverlayNotify notify) {
    return spawn_overlay_with(
        std::move(notify), [] { return make_win32_overlay_platform(); }, &wake_overlay_thread);
}

}  // namespace pexlor::overlay
