// A drawing pass presents a window only when that window's own picture
// changes, and hides a hidden window once.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "overlay/loop/render_layers.hpp"
#include "overlay/tests/shown_radar.hpp"

namespace pexlor::overlay {
namespace render_layers_test {
namespace {

using namespace std::chrono_literals;

// Every call journaled, whether or not the window shows.
class CallWindow final : public LayeredWindowPort {
public:
    // The journal is shared by reference, so it shows the order of calls across windows. It must
    // outlive them.
    CallWindow(std::vector<std::string>& calls, std::string name) : calls_(calls), name_(std::move(name)) {}
    std::expected<void, std::string> present(std::int32_t, std::int32_t, std::uint32_t, std::uint32_t,
                                             std::span<const std::uint8_t>) override {
        // Written before the failure check, so a present that fails still counts as an attempt.
        calls_.push_back("present " + name_);
        if (fail_next) {
            fail_next = false;
            return std::unexpected(std::string("UpdateLayeredWindow: failed (0x80004005)"));
        }
        return {};
    }
    void hide() override { calls_.push_back("hide " + name_); }
    WindowHandle handle() const override { return {}; }
    // Makes the next present fail, and that one clears it, so the retry after it succeeds.
    bool fail_next = false;

private:
    std::vector<std::string>& calls_;
    std::string name_;
};

// A 3 x 3 RGBA frame, transparent but for its middle pixel, whose bytes start at (1 * 3 + 1) * 4 =
// 16. The value of red is what tells two frames apart.
RgbaFrame dot(std::uint8_t red) {
    RgbaFrame frame{std::vector<std::uint8_t>(3 * 3 * 4, 0), 40};
    frame.pixels[(1 * 3 + 1) * 4 + 0] = red;
    frame.pixels[(1 * 3 + 1) * 4 + 3] = 255;
    return frame;
}

TEST(RenderLayers, EachWindowPresentsOnlyWhenItsOwnPictureChanges) {
    std::vector<std::string> calls;
    CallWindow crosshair(calls, "crosshair"), alert(calls, "alert"), audio(calls, "audio");
    OverlayState state;
    state.appearance.visible = true;
    // Two frames with different red, so moving to the next index really changes the picture.
    state.frames = CrosshairFrames{{dot(255), dot(90)}, 3, 3};
    state.audio = shown_radar();
    OverlayBind bind{"b", "", BindKind::image};
    bind.width = bind.height = 3;
    bind.frames = {dot(200)};
    state.binds = {bind};
    const std::chrono::steady_clock::time_point start{std::chrono::seconds(10)};
    // Showing starts at the same instant the cases count from. At 100 ms it is still fully shown;
    // at 600 ms it is 100 ms into the fade, a quarter of the way.
    state.showing_bind = ShowingBind{0, 0, 0.0, start};  // 500 ms shown, then a 400 ms fade

    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas cannot capture; what they change comes in as
        // arguments.
        void (*change)(OverlayState&, CallWindow& crosshair);
        std::chrono::milliseconds at;
        ScreenSize screen;
        std::vector<std::string> calls;
    };
    const ScreenSize screen{1280, 800};
    // The cases build on each other: state and time carry over from one row to the next, so
    // inserting, dropping or moving a row changes what later rows expect.
    const Case cases[] = {
        {"the first pass", [](OverlayState&, CallWindow&) {}, 0ms, screen,
         {"present crosshair", "present audio", "present alert"}},
        {"nothing changed", [](OverlayState&, CallWindow&) {}, 0ms, screen, {}},
        {"a radar frame with new levels", [](OverlayState& s, CallWindow&) { s.audio.frame.left.assign(128, -20.0f); },
         0ms, screen, {"present audio"}},
        {"a radar frame that draws the same", [](OverlayState& s, CallWindow&) {
             // Energy and sequence number change but the drawn levels do not, so comparing whole
             // audio frames instead of pictures would present here in vain.
             s.audio.frame.energy = 0.7f;
             s.audio.frame.seq += 1;
         },
         0ms, screen, {}},
        {"the next crosshair frame", [](OverlayState& s, CallWindow&) { s.frame_index = 1; }, 100ms, screen,
         {"present crosshair"}},
        {"the radius moves with the ring off", [](OverlayState& s, CallWindow&) { s.ring_radius = 55.0; }, 100ms,
         screen, {}},
        {"the ring on", [](OverlayState& s, CallWindow&) { s.ring.enabled = true; }, 100ms, screen,
         {"present crosshair"}},
        {"the ring grows", [](OverlayState& s, CallWindow&) { s.ring_radius = 60.0; }, 100ms, screen,
         {"present crosshair"}},
        {"a failed present", [](OverlayState& s, CallWindow& c) {
             // A failed present must not be remembered as shown. The next row changes nothing and
             // still expects a present, which works only if the failure left the old picture on
             // record.
             s.ring_radius = 61.0;
             c.fail_next = true;
         },
         100ms, screen, {"present crosshair"}},
        {"is tried again", [](OverlayState&, CallWindow&) {}, 100ms, screen, {"present crosshair"}},
        {"the pop-up fades", [](OverlayState&, CallWindow&) {}, 600ms, screen, {"present alert"}},
        {"the same fade step", [](OverlayState&, CallWindow&) {}, 600ms, screen, {}},
        {"another screen", [](OverlayState&, CallWindow&) {}, 600ms, ScreenSize{1920, 1080},
         {"present crosshair", "present audio", "present alert"}},
        {"the crosshair hidden", [](OverlayState& s, CallWindow&) { s.appearance.visible = false; }, 600ms,
         ScreenSize{1920, 1080}, {"hide crosshair"}},
        {"the radar hidden, the crosshair still", [](OverlayState& s, CallWindow&) {
             // The crosshair's frame changes while it is hidden, which must cause neither a
             // present nor a second hide.
             s.audio.visible = false;
             s.frame_index = 0;
         },
         600ms, ScreenSize{1920, 1080}, {"hide audio"}},
        {"the pop-up over", [](OverlayState& s, CallWindow&) { s.showing_bind.reset(); }, 950ms,
         ScreenSize{1920, 1080}, {"hide alert"}},
        {"everything hidden, a pass again", [](OverlayState&, CallWindow&) {}, 950ms, ScreenSize{1920, 1080}, {}},
        {"the crosshair shown again", [](OverlayState& s, CallWindow&) { s.appearance.visible = true; }, 950ms,
         ScreenSize{1920, 1080}, {"present crosshair"}},
    };
    // One renderer for the whole table, because it carries what each window last showed from pass
    // to pass. A new one per case would present the visible windows again.
    LayerRenderer renderer;
    for (const auto& c : cases) {
        // Each expectation covers a single pass, so the calls of the pass before are dropped
        // first.
        calls.clear();
        c.change(state, crosshair);
        // Windows are passed as crosshair, alert, audio, but the expected calls put audio before
        // alert.
        renderer.render_layers({crosshair, alert, audio}, state, c.screen, start + c.at);
        EXPECT_EQ(calls, c.calls) << c.what;
    }
}

}  // namespace
}  // namespace render_layers_test
}  // namespace pexlor::overlay
