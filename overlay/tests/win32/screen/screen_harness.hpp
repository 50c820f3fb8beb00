#pragma once
// The Windows side of tools/wine/screenshot-harness.sh: screenshots of the X
// screen and X input, asked for through files in $PEXLOR_SHOT_DIR, and the
// pixel comparison of a presented window against a known background.
#include <windows.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "overlay/platform/win32/layered_window.hpp"

namespace pexlor::overlay::screen_test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

inline constexpr std::uint8_t kBackground[3] = {0x20, 0x40, 0x60};  // R, G, B
inline constexpr int kTolerance = 2;  // the compositor's own rounding of blended pixels

inline void pump_own_messages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

class Harness {
public:
    Harness() {
        const char* dir = std::getenv("PEXLOR_SHOT_DIR");
        if (dir == nullptr) return;
        dir_ = std::string("Z:") + dir;
        for (auto& c : dir_)
            if (c == '/') c = '\\';
    }
    bool available() const { return !dir_.empty(); }

    // The root window as RGB bytes, or empty when the harness did not answer in time.
    std::vector<std::uint8_t> screenshot() {
        const std::string base = ask("request", "");
        if (!answered(base)) return {};
        std::ifstream file(base + ".rgb", std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    // Runs input steps ("focus TITLE", "key K", "keydown K", "keyup K",
    // "mousemove X Y", one a line); the harness's reason when one failed or it
    // did not answer.
    std::optional<std::string> input(const std::string& steps) {
        const std::string base = ask("input", steps);
        if (!answered(base)) return "the harness did not answer";
        std::ifstream error(base + ".error");
        if (!error) return std::nullopt;
        std::string reason{std::istreambuf_iterator<char>(error), std::istreambuf_iterator<char>()};
        return reason.empty() ? std::string("failed") : reason;
    }

private:
    std::string ask(const char* kind, const std::string& content) {
        const std::string base = dir_ + "\\ask-" + std::to_string(++count_);
        std::ofstream(base + ".tmp", std::ios::binary) << content;
        MoveFileA((base + ".tmp").c_str(), (base + "." + kind).c_str());
        return base;
    }
    // Keeps this thread's windows answering while it waits.
    static bool answered(const std::string& base) {
        const auto deadline = Clock::now() + 15s;
        while (GetFileAttributesA((base + ".done").c_str()) == INVALID_FILE_ATTRIBUTES) {
            if (Clock::now() > deadline) return false;
            pump_own_messages();
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    std::string dir_;
    int count_ = 0;
};

// A window as it was presented: premultiplied BGRA at its screen position.
struct Expected {
    std::int32_t x = 0, y = 0;
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> bgra;
};

// What the screen shows at window pixel i: the presented pixel over the background.
inline std::array<int, 3> over_background(const Expected& e, std::size_t i) {
    const int a = e.bgra[i * 4 + 3];
    std::array<int, 3> rgb{};
    for (int c = 0; c < 3; ++c) {
        const int premultiplied = e.bgra[i * 4 + (2 - c)];
        rgb[c] = premultiplied + (kBackground[c] * (255 - a) + 127) / 255;
    }
    return rgb;
}

// Keeps what the renderer presents, to compare the screen with.
class RecordingWindow final : public LayeredWindowPort {
public:
    std::expected<void, std::string> present(std::int32_t x, std::int32_t y, std::uint32_t width,
                                             std::uint32_t height, std::span<const std::uint8_t> bgra) override {
        last = {x, y, width, height, {bgra.begin(), bgra.end()}};
        return {};
    }
    void hide() override { last = {}; }
    WindowHandle handle() const override { return 0; }
    Expected last;
};

struct Region {
    int x = 0, y = 0, width = 0, height = 0;
};

// The window's rectangle plus a margin.
inline Region around(const Expected& e, int margin = 6) {
    return {e.x - margin, e.y - margin, static_cast<int>(e.width) + 2 * margin, static_cast<int>(e.height) + 2 * margin};
}

struct Comparison {
    std::size_t mismatches = 0;
    std::size_t drawn = 0;  // pixels that differ from the background
    std::string first;
};

// Inside the region, the window where `shown` (when given) and the background elsewhere.
inline Comparison compare(const std::vector<std::uint8_t>& shot, int screen_w, int screen_h, const Expected* shown,
                          Region region) {
    Comparison result;
    for (int sy = region.y; sy < region.y + region.height; ++sy)
        for (int sx = region.x; sx < region.x + region.width; ++sx) {
            if (sx < 0 || sy < 0 || sx >= screen_w || sy >= screen_h) continue;
            std::array<int, 3> want{kBackground[0], kBackground[1], kBackground[2]};
            if (shown != nullptr) {
                const int wx = sx - shown->x, wy = sy - shown->y;
                if (wx >= 0 && wy >= 0 && wx < static_cast<int>(shown->width) && wy < static_cast<int>(shown->height))
                    want = over_background(*shown, static_cast<std::size_t>(wy) * shown->width +
                                                       static_cast<std::size_t>(wx));
            }
            const std::size_t at = (static_cast<std::size_t>(sy) * screen_w + sx) * 3;
            bool differs_from_background = false, wrong = false;
            for (int c = 0; c < 3; ++c) {
                differs_from_background |= shot[at + c] != kBackground[c];
                wrong |= std::abs(shot[at + c] - want[c]) > kTolerance;
            }
            result.drawn += differs_from_background;
            if (wrong && result.mismatches++ == 0) {
                char text[160];
                std::snprintf(text, sizeof text, "at (%d, %d): screen %02x%02x%02x, expected %02x%02x%02x", sx, sy,
                              shot[at], shot[at + 1], shot[at + 2], want[0], want[1], want[2]);
                result.first = text;
            }
        }
    return result;
}

// Takes screenshots until the region matches or the deadline passes; the last comparison.
inline Comparison poll_screen(Harness& harness, int w, int h, const Expected* shown, Region region,
                              std::chrono::milliseconds limit = 20s) {
    Comparison last;
    last.first = "no screenshot";
    last.mismatches = 1;
    for (const auto deadline = Clock::now() + limit; Clock::now() < deadline;) {
        const auto shot = harness.screenshot();
        if (shot.size() != static_cast<std::size_t>(w) * h * 3) continue;
        last = compare(shot, w, h, shown, region);
        if (last.mismatches == 0) break;
    }
    return last;
}

// One opaque layered window of the background colour over the whole screen.
inline std::expected<std::unique_ptr<win32::LayeredWindow>, std::string> background_window(int screen_w,
                                                                                           int screen_h) {
    auto background = win32::LayeredWindow::create(L"PexlorTestBackground");
    if (!background) return background;
    std::vector<std::uint8_t> fill(static_cast<std::size_t>(screen_w) * screen_h * 4);
    for (std::size_t i = 0; i < fill.size(); i += 4) {
        fill[i] = kBackground[2];
        fill[i + 1] = kBackground[1];
        fill[i + 2] = kBackground[0];
        fill[i + 3] = 255;
    }
    if (auto shown = (*background)->present(0, 0, screen_w, screen_h, fill); !shown)
        return std::unexpected(shown.error());
    pump_own_messages();
    return background;
}

}  // namespace pexlor::overlay::screen_test

namespace pexlor::overlay::screen_test {

// An ordinary top-level window that takes the focus and counts the key
// messages it receives, as a game would.
class FocusWindow {
public:
    explicit FocusWindow(const wchar_t* title) {
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = &FocusWindow::procedure;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.lpszClassName = L"PexlorTestFocusWindow";
        window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
        RegisterClassW(&window_class);  // an already registered class is reused
        window_ = CreateWindowExW(0, window_class.lpszClassName, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 240,
                                  120, nullptr, nullptr, window_class.hInstance, this);
        pump_own_messages();
    }
    ~FocusWindow() {
        if (window_ != nullptr) DestroyWindow(window_);
    }
    FocusWindow(const FocusWindow&) = delete;
    FocusWindow& operator=(const FocusWindow&) = delete;

    bool created() const { return window_ != nullptr; }
    // Gives the window X focus through the harness, as a click would, and
    // polls, pumping, until it is the foreground window. A focus that lands
    // while Wine is still activating another of its windows can be lost, so
    // it is given again; the reason of the last failure, or nothing.
    std::optional<std::string> take_focus(Harness& harness, const std::string& title) const {
        std::optional<std::string> failed;
        for (int attempt = 0; attempt < 3; ++attempt) {
            failed = harness.input("focus " + title);
            if (failed) continue;
            for (const auto deadline = Clock::now() + 4s; Clock::now() < deadline;) {
                pump_own_messages();
                if (GetForegroundWindow() == window_) return std::nullopt;
                std::this_thread::sleep_for(10ms);
            }
            failed = "X focus given, but it never became the foreground window";
        }
        return failed;
    }
    int key_downs(WPARAM key) const { return count(WM_KEYDOWN, key); }
    int key_ups(WPARAM key) const { return count(WM_KEYUP, key); }

private:
    int count(UINT message, WPARAM key) const {
        int n = 0;
        for (const auto& [m, k] : keys_) n += m == message && k == key;
        return n;
    }
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == WM_NCCREATE)
            SetWindowLongPtrW(window, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams));
        auto* self = reinterpret_cast<FocusWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self != nullptr && (message == WM_KEYDOWN || message == WM_KEYUP)) self->keys_.emplace_back(message, wparam);
        return DefWindowProcW(window, message, wparam, lparam);
    }

    HWND window_ = nullptr;
    std::vector<std::pair<UINT, WPARAM>> keys_;
};

}  // namespace pexlor::overlay::screen_test
