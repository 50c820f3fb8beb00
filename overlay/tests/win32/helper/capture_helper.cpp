// Another process's windows for the capture tests (a process never lists its
// own): a titled window painted with a known pattern, a tool window, a
// minimised window and an untitled one. Runs until it is ended.
#include <windows.h>

namespace {

// Four quadrants, red, green, blue and white, over the client area.
LRESULT CALLBACK paint_pattern(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message != WM_PAINT) return DefWindowProcW(window, message, wparam, lparam);
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(window, &paint);
    RECT client{};
    GetClientRect(window, &client);
    const LONG mx = client.right / 2, my = client.bottom / 2;
    const struct {
        RECT area;
        COLORREF colour;
    } quadrants[] = {{{0, 0, mx, my}, RGB(255, 0, 0)},
                     {{mx, 0, client.right, my}, RGB(0, 255, 0)},
                     {{0, my, mx, client.bottom}, RGB(0, 0, 255)},
                     {{mx, my, client.right, client.bottom}, RGB(255, 255, 255)}};
    for (const auto& q : quadrants) {
        const HBRUSH brush = CreateSolidBrush(q.colour);
        FillRect(dc, &q.area, brush);
        DeleteObject(brush);
    }
    EndPaint(window, &paint);
    return 0;
}

HWND open(const wchar_t* title, DWORD ex_style, DWORD style, int x, int y) {
    return CreateWindowExW(ex_style, L"PexlorCaptureHelper", title, style, x, y, 320, 240, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

}  // namespace

int main() {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = &paint_pattern;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"PexlorCaptureHelper";
    if (RegisterClassW(&window_class) == 0) return 1;
    const DWORD shown = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    // The titled window last and the minimised one not activated: the
    // titled window is the foreground window, as a game would be.
    const HWND minimised = open(L"Pexlor helper minimised", 0, WS_OVERLAPPEDWINDOW, 200, 420);
    if (!minimised) return 1;
    ShowWindow(minimised, SW_SHOWMINNOACTIVE);
    if (!open(L"Pexlor helper tool", WS_EX_TOOLWINDOW, shown, 560, 150)) return 1;
    if (!open(L"", 0, shown, 560, 420)) return 1;
    if (!open(L"Pexlor capture helper", 0, shown, 200, 150)) return 1;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
