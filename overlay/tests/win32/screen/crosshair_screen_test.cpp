// The crosshair as it reaches a real screen: the overlay thread with its
// Win32 windows under Wine, checked pixel by pixel in X screenshots taken by
// tools/wine/screenshot-harness.sh, over a known background.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

#include "core/raster/color.hpp"
#include "core/raster/raster.hpp"
#include "core/raster/shapes.hpp"
#include "overlay/engine/crosshair_composition.hpp"
#include "overlay/engine/overlay_handle.hpp"
#include "overlay/win32/layered_window.hpp"

namespace pexlor::overlay {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::uint8_t kBackground[3] = {0x20, 0x40, 0x60};  // R, G, B
constexpr int kTolerance = 2;  // the compositor's own rounding of blended pixels

void pump_own_messages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

class Screenshots {
public:
    Screenshots() {
        const char* dir = std::getenv("PEXLOR_SHOT_DIR");
        if (dir == nullptr) return;
        dir_ = std::string("Z:") + dir;
        for (auto& c : dir_)
            if (c == '/') c = '\\';
    }
    bool available() const { return !dir_.empty(); }

    // The root window as RGB bytes, or empty when the harness did not answer in time.
    std::vector<std::uint8_t> take() {
        const std::string base = dir_ + "\\shot-" + std::to_string(++count_);
        std::ofstream(base + ".request.tmp").close();
        MoveFileA((base + ".request.tmp").c_str(), (base + ".request").c_str());
        const auto deadline = Clock::now() + 10s;
        while (GetFileAttributesA((base + ".done").c_str()) == INVALID_FILE_ATTRIBUTES) {
            if (Clock::now() > deadline) return {};
            pump_own_messages();
            std::this_thread::sleep_for(10ms);
        }
        std::ifstream file(base + ".rgb", std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

private:
    std::string dir_;
    int count_ = 0;
};

struct Expected {
    std::int32_t x, y;
    std::uint32_t width, height;
    std::vector<std::uint8_t> bgra;  // premultiplied, as presented
};

// What the screen shows at window pixel i: the presented pixel over the background.
std::array<int, 3> over_background(const Expected& e, std::size_t i) {
    const int a = e.bgra[i * 4 + 3];
    std::array<int, 3> rgb{};
    for (int c = 0; c < 3; ++c) {
        const int premultiplied = e.bgra[i * 4 + (2 - c)];
        rgb[c] = premultiplied + (kBackground[c] * (255 - a) + 127) / 255;
    }
    return rgb;
}

struct Comparison {
    std::size_t mismatches = 0;
    std::size_t drawn = 0;  // pixels that differ from the background
    std::string first;
};

// Compares the window's rectangle plus a margin of 6 pixels; `shown` false expects the background only.
Comparison compare(const std::vector<std::uint8_t>& shot, int screen_w, int screen_h, const Expected& e, bool shown) {
    Comparison result;
    constexpr int kMargin = 6;
    for (int sy = e.y - kMargin; sy < e.y + static_cast<int>(e.height) + kMargin; ++sy)
        for (int sx = e.x - kMargin; sx < e.x + static_cast<int>(e.width) + kMargin; ++sx) {
            if (sx < 0 || sy < 0 || sx >= screen_w || sy >= screen_h) continue;
            std::array<int, 3> want{kBackground[0], kBackground[1], kBackground[2]};
            const int wx = sx - e.x, wy = sy - e.y;
            if (shown && wx >= 0 && wy >= 0 && wx < static_cast<int>(e.width) && wy < static_cast<int>(e.height))
                want = over_background(e, static_cast<std::size_t>(wy) * e.width + static_cast<std::size_t>(wx));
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

// Takes screenshots until the screen matches or the deadline passes; the last comparison.
Comparison poll_screen(Screenshots& shots, int w, int h, const Expected& e, bool shown) {
    Comparison last;
    last.first = "no screenshot";
    last.mismatches = 1;
    for (const auto deadline = Clock::now() + 20s; Clock::now() < deadline;) {
        const auto shot = shots.take();
        if (shot.size() != static_cast<std::size_t>(w) * h * 3) continue;
        last = compare(shot, w, h, e, shown);
        if (last.mismatches == 0) break;
    }
    return last;
}

TEST(CrosshairOnScreen, AppearsWhereTheCompositionSaysAndGoesWhenHidden) {
    Screenshots shots;
    ASSERT_TRUE(shots.available()) << "run through tools/wine/screenshot-harness.sh";
    const int screen_w = GetSystemMetrics(SM_CXSCREEN), screen_h = GetSystemMetrics(SM_CYSCREEN);

    // A known background under everything: one opaque layered window over the whole screen.
    auto background = win32::LayeredWindow::create(L"PexlorTestBackground");
    ASSERT_TRUE(background) << background.error();
    std::vector<std::uint8_t> fill(static_cast<std::size_t>(screen_w) * screen_h * 4);
    for (std::size_t i = 0; i < fill.size(); i += 4) {
        fill[i] = kBackground[2];
        fill[i + 1] = kBackground[1];
        fill[i + 2] = kBackground[0];
        fill[i + 3] = 255;
    }
    ASSERT_TRUE((*background)->present(0, 0, screen_w, screen_h, fill));
    pump_own_messages();

    auto overlay = spawn_overlay(nullptr);
    ASSERT_TRUE(overlay) << overlay.error();
    ASSERT_NE(overlay->thread_id(), 0u);

    auto raster = core::create_raster(21, 21);
    ASSERT_TRUE(raster);
    core::draw_shape(*raster, "cross", 0xFF5030E0u, {8, 1, 2});
    CrosshairFrames frames{{{raster->pixels, 0}}, 21, 21};
    CrosshairAppearance look;
    look.visible = true;
    look.scale = 2.0;
    look.offsetX = -40;
    look.offsetY = 25;
    look.outlineColor = 0x80000000u;  // half-transparent black: blended by the compositor
    overlay->send(command::SetFrames{frames});
    overlay->send(command::SetAppearance{look});

    const RingSettings ring;
    auto composed = compose_crosshair({frames, 0, look, ring, {screen_w, screen_h}});
    ASSERT_TRUE(std::holds_alternative<CrosshairPicture>(composed));
    const auto& picture = std::get<CrosshairPicture>(composed);
    const Expected expected{picture.x, picture.y, picture.width, picture.height,
                            core::to_premultiplied_bgra(picture.rgba, 1.0)};

    const Comparison shown = poll_screen(shots, screen_w, screen_h, expected, true);
    EXPECT_EQ(shown.mismatches, 0u) << shown.first;
    EXPECT_GT(shown.drawn, 100u) << "the crosshair is on the screen";

    look.visible = false;
    overlay->send(command::SetAppearance{look});
    const Comparison hidden = poll_screen(shots, screen_w, screen_h, expected, false);
    EXPECT_EQ(hidden.mismatches, 0u) << hidden.first;

    overlay->shutdown();
}

}  // namespace
}  // namespace pexlor::overlay
