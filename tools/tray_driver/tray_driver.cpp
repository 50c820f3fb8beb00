// pexlor-tray-driver click | menu | pick N
//   click     a left click on the tray icon
//   menu      opens the menu, prints its items ("id<TAB>text<TAB>checked"), closes it
//   pick N    opens the menu and picks its N-th item, separators not counted
// The clicks reach the tray window as the shell's callback message; the menu
// is driven with the keys a user would press. Exit code 0 when done, 1 when
// no tray window exists, 2 when no menu appeared, 3 when its items cannot be
// read (Wine keeps menus per process).
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr UINT kCallbackMessage = WM_APP + 1;
constexpr UINT kGetMenuHandle = 0x01E1;  // MN_GETHMENU

struct Item {
    UINT id;
    std::wstring text;
    bool checked;
    bool separator;
};

HWND wait_for_menu_window() {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
        HWND menu = FindWindowW(L"#32768", nullptr);
        if (menu != nullptr && IsWindowVisible(menu)) return menu;
        std::this_thread::sleep_for(20ms);
    }
    return nullptr;
}

std::vector<Item> read_items(HMENU menu) {
    std::vector<Item> items;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        wchar_t text[128] = {};
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_ID | MIIM_STATE | MIIM_FTYPE | MIIM_STRING;
        info.dwTypeData = text;
        info.cch = 127;
        if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info)) continue;
        items.push_back({info.wID, text, (info.fState & MFS_CHECKED) != 0, (info.fType & MFT_SEPARATOR) != 0});
    }
    return items;
}

void press(HWND menu_window, WPARAM key) {
    PostMessageW(menu_window, WM_KEYDOWN, key, 0);
    PostMessageW(menu_window, WM_KEYUP, key, 0xC0000000);
    std::this_thread::sleep_for(50ms);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fwprintf(stderr, L"usage: pexlor-tray-driver click | menu | pick N\n");
        return 64;
    }
    const std::wstring command = argv[1];
    HWND tray = FindWindowW(L"PexlorTrayWindow", nullptr);
    if (tray == nullptr) {
        std::fwprintf(stderr, L"pexlor-tray-driver: no tray window\n");
        return 1;
    }
    if (command == L"click") return PostMessageW(tray, kCallbackMessage, 1, WM_LBUTTONUP) ? 0 : 1;

    PostMessageW(tray, kCallbackMessage, 1, WM_RBUTTONUP);
    HWND menu_window = wait_for_menu_window();
    if (menu_window == nullptr) {
        std::fwprintf(stderr, L"pexlor-tray-driver: no menu appeared\n");
        return 2;
    }
    if (command == L"menu") {
        const auto menu = reinterpret_cast<HMENU>(SendMessageW(menu_window, kGetMenuHandle, 0, 0));
        const auto items = read_items(menu);
        for (const auto& item : items) {
            if (item.separator) std::wprintf(L"-\n");
            else std::wprintf(L"%u\t%ls\t%d\n", item.id, item.text.c_str(), item.checked ? 1 : 0);
        }
        std::fflush(stdout);
        press(menu_window, VK_ESCAPE);
        return items.empty() ? 3 : 0;
    }
    if (command == L"pick" && argc > 2) {
        const int downs = static_cast<int>(std::wcstol(argv[2], nullptr, 10));
        for (int i = 0; i < downs; ++i) press(menu_window, VK_DOWN);
        press(menu_window, VK_RETURN);
        return 0;
    }
    press(menu_window, VK_ESCAPE);
    std::fwprintf(stderr, L"pexlor-tray-driver: unknown command\n");
    return 64;
}
