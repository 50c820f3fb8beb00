// The tray thread's Win32 backend: the hidden PexlorTrayWindow, its
// notification-area icon, the popup menu and the message wait.
#include <windows.h>
#include <shellapi.h>

#include <cstring>

#include <fmt/format.h>

#include "core/common/utf16.hpp"
#include "system/common/system_error.hpp"
#include "system/tray/tray_clicks.hpp"
#include "system/tray/tray_handle.hpp"

namespace pexlor::system {

namespace {

// The value holds for a 64-bit build; headers or a pointer size that give another layout stop the
// build here.
static_assert(sizeof(NOTIFYICONDATAW) == 976, "the shell checks cbSize");
// wake_tray_thread posts WM_APP by its Windows name, so the shared constants must stay equal to
// these values.
static_assert(kTrayCallbackMessage == WM_APP + 1 && kTrayWakeMessage == WM_APP);

// QS_ALLINPUT as before Windows 8: the header's value adds touch and pointer input.
constexpr DWORD kWakeMask = 0x4FF;
// TPM_RETURNCMD makes TrackPopupMenu return the chosen id instead of sending WM_COMMAND, and
// show_menu relies on that. The flags add up as 0x2 + 0x20 + 0x100 = 0x122.
constexpr UINT kMenuFlags = TPM_RIGHTBUTTON | TPM_BOTTOMALIGN | TPM_RETURNCMD;
static_assert(kMenuFlags == 0x122);
constexpr wchar_t kClassName[] = L"PexlorTrayWindow";

// The window procedure has only the thread to find its state by.
thread_local TrayMessageIds message_ids;
// Set by the window procedure during dispatch, then read and cleared by wait_and_pump, so several
// broadcasts in one pump give one report.
thread_local bool taskbar_created = false;

// Call it straight after the failed function: any Windows call in between may replace the thread's
// last error.
std::string last_error_text() {
    const auto hresult = hresult_from_win32(GetLastError());
    const auto message = system_message(hresult);
    if (message.empty()) return fmt::format("0x{:08X}", hresult);
    return fmt::format("{} (0x{:08X})", message, hresult);
}

// Also runs inside CreateWindowExW, before window_ is set. Creation messages must reach
// DefWindowProcW, because answering WM_NCCREATE with 0 makes the creation fail.
LRESULT CALLBACK tray_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (handle_tray_window_message(message, static_cast<std::uint64_t>(lparam), message_ids)) {
        case TrayWindowMessage::not_ours: return DefWindowProcW(window, message, wparam, lparam);
        case TrayWindowMessage::taskbar_created: taskbar_created = true; return 0;
        case TrayWindowMessage::handled:
        case TrayWindowMessage::queued: return 0;
    }
    return 0;
}

// The negative height makes the section top-down, so its memory starts with the top row. The
// caller owns the bitmap; on failure the result is null.
HBITMAP make_dib_section(HDC dc, LONG width, LONG height, WORD bits, void** pixels) {
    // Room for the two palette entries a 1-bit section reads; they stay zero.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[2];
    } format{};
    format.header = {.biSize = sizeof(BITMAPINFOHEADER), .biWidth = width, .biHeight = -height, .biPlanes = 1,
                     .biBitCount = bits, .biCompression = BI_RGB};
    return CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&format), DIB_RGB_COLORS, pixels, nullptr, 0);
}

// Its calls belong on one thread: Windows delivers a window's messages to the thread that created
// it, and message_ids and taskbar_created exist once per thread.
class Win32TrayPlatform final : public TrayPlatform {
public:
    std::expected<void, std::string> find_module() override {
        module_ = GetModuleHandleW(nullptr);
        if (module_ == nullptr) return std::unexpected(last_error_text());
        return {};
    }

    // Needs module_ from find_module. The raw error code goes back instead of a text, so a caller
    // can compare it.
    std::expected<void, std::uint32_t> register_window_class() override {
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = tray_wnd_proc;
        window_class.hInstance = module_;
        window_class.lpszClassName = kClassName;
        if (RegisterClassW(&window_class) == 0) return std::unexpected(GetLastError());
        return {};
    }

    std::expected<void, std::string> create_window() override {
        // Both ids must be known before the window exists, since its procedure reads them during
        // creation. Windows gives the same number for the same string to each program of the
        // session, which is how other processes can reach this window.
        message_ids = {RegisterWindowMessageW(L"PexlorShowWindow"), RegisterWindowMessageW(L"TaskbarCreated")};
        // A top-level window, not a message-only one: a second copy finds it
        // with FindWindowW, and only top-level windows hear TaskbarCreated.
        window_ = CreateWindowExW(0, kClassName, L"Pexlor", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, module_, nullptr);
        if (window_ == nullptr) return std::unexpected(last_error_text());
        return {};
    }

    // Must run on the thread that created the window, as DestroyWindow fails on others. Clearing
    // the handle lets a second call do nothing.
    void destroy_window() override {
        if (window_ != nullptr) DestroyWindow(window_);
        window_ = nullptr;
    }

    std::uint32_t current_thread_id() override { return GetCurrentThreadId(); }

    // Builds the icon from a 32-bit colour bitmap and a 1-bit mask. The caller owns the result and
    // gives it back through destroy_icon; none means that some GDI step failed.
    std::optional<TrayIconId> create_icon(const TrayIconPixels& pixels) override {
        HDC screen = GetDC(nullptr);
        HDC dc = screen != nullptr ? CreateCompatibleDC(screen) : nullptr;
        if (screen != nullptr) ReleaseDC(nullptr, screen);
        if (dc == nullptr) return std::nullopt;
        void* colour_bits = nullptr;
        void* mask_bits = nullptr;
        HBITMAP colour = make_dib_section(dc, pixels.width, pixels.height, 32, &colour_bits);
        HBITMAP mask = make_dib_section(dc, pixels.width, pixels.height, 1, &mask_bits);
        DeleteDC(dc);
        HICON icon = nullptr;
        if (colour != nullptr && mask != nullptr && colour_bits != nullptr && mask_bits != nullptr) {
            // 32-bit rows have no padding, so bgra has to be width * height * 4 bytes, top row
            // first.
            std::memcpy(colour_bits, pixels.bgra.data(), pixels.bgra.size());
            // Rows of a 1-bit bitmap are padded to 4 bytes: width 32 gives 63 / 32 = 1 unit or 4
            // bytes, width 33 gives 2 units or 8 bytes. The zero mask leaves transparency to the
            // colour bitmap's alpha.
            const std::size_t mask_row = ((std::size_t(pixels.width) + 31) / 32) * 4;
            std::memset(mask_bits, 0, mask_row * std::size_t(pixels.height));
            ICONINFO info{.fIcon = TRUE, .xHotspot = 0, .yHotspot = 0, .hbmMask = mask, .hbmColor = colour};
            icon = CreateIconIndirect(&info);
        }
        // CreateIconIndirect copies both bitmaps, so they are deleted whether or not it succeeded.
        if (colour != nullptr) DeleteObject(colour);
        if (mask != nullptr) DeleteObject(mask);
        if (icon == nullptr) return std::nullopt;
        return reinterpret_cast<TrayIconId>(icon);
    }

    void destroy_icon(TrayIconId icon) override { DestroyIcon(reinterpret_cast<HICON>(icon)); }

    // Without an icon the entry is still added, with its tip and callback message, and modify_icon
    // can supply a picture later.
    bool add_icon(std::optional<TrayIconId> icon, std::string_view tip) override {
        auto data = notify_data(icon ? reinterpret_cast<HICON>(*icon) : nullptr);
        data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        data.uCallbackMessage = kTrayCallbackMessage;
        const auto wide_tip = core::utf8_to_wide(tip);
        // notify_data zeroes the structure and the copy stops one short of the array, so a tip cut
        // at the limit still ends in a zero.
        wcsncpy(data.szTip, wide_tip.c_str(), std::size(data.szTip) - 1);
        return Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
    }

    bool modify_icon(TrayIconId icon) override {
        auto data = notify_data(reinterpret_cast<HICON>(icon));
        data.uFlags = NIF_ICON;
        return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
    }

    void delete_icon() override {
        auto data = notify_data(nullptr);
        Shell_NotifyIconW(NIM_DELETE, &data);
    }

    // Blocks until the menu closes. 0 means that nothing was chosen or the menu failed, so no item
    // may use 0 as its id.
    std::uint32_t show_menu(std::span<const TrayMenuItem> items) override {
        HMENU menu = CreatePopupMenu();
        if (menu == nullptr) return 0;
        for (const auto& item : items) {
            if (item.separator) {
                AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            } else {
                AppendMenuW(menu, MF_STRING | (item.checked ? MF_CHECKED : MF_UNCHECKED), item.id,
                            core::utf8_to_wide(item.text).c_str());
            }
        }
        POINT point{};
        GetCursorPos(&point);  // stays (0, 0) when it fails
        // Without the foreground the menu would not close on a click elsewhere.
        SetForegroundWindow(window_);
        const BOOL chosen = TrackPopupMenu(menu, kMenuFlags, point.x, point.y, 0, window_, nullptr);
        // The extra message makes the menu's message loop finish properly; without it the next
        // menu may close as soon as it opens.
        PostMessageW(window_, WM_NULL, 0, 0);
        DestroyMenu(menu);
        return static_cast<std::uint32_t>(chosen);
    }

    TrayPumped wait_and_pump() override {
        // Also for messages already in the queue: a call such as
        // Shell_NotifyIconW can mark them seen, and a plain wait then sleeps
        // on them until the next message comes.
        MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, kWakeMask, MWMO_INPUTAVAILABLE);
        MSG message;
        // The null window filter also fetches thread messages such as the one from
        // wake_tray_thread. They have no window, so dispatching them does nothing; their effect is
        // to end the wait.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) continue;  // the tray ends only on Shutdown; what follows is still handled
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        return {.taskbar_created = std::exchange(taskbar_created, false)};
    }

private:
    // The shell knows an icon by the pair of hWnd and uID, so add, modify and delete must all
    // carry the same two values.
    NOTIFYICONDATAW notify_data(HICON icon) const {
        NOTIFYICONDATAW data{};
        data.cbSize = sizeof(NOTIFYICONDATAW);
        data.hWnd = window_;
        data.uID = 1;
        data.hIcon = icon;
        return data;
    }

    HINSTANCE module_ = nullptr;
    HWND window_ = nullptr;
};

void wake_tray_thread(std::uint32_t thread_id) {
    PostThreadMessageW(thread_id, WM_APP, 0, 0);  // a failed post is ignored
}

}  // namespace

std::expected<TrayHandle, std::string> spawn_tray(WakeNotify notify, TrayChecks checks) {
    return spawn_tray_with(
        std::move(notify), checks, [] { return std::make_unique<Win32TrayPlatform>(); }, &wake_tray_thread);
}

}  // namespace pexlor::system
