// One pass of a text bind's fade: the pop-up as the loop draws it (content
// kept for the showing, only opacity and conversion redone) beside laying out
// and rasterising the text again on every pass.
#include <benchmark/benchmark.h>

#include "core/raster/color.hpp"
#include "bench_windows.hpp"
#include "font_fixtures.hpp"
#include "overlay/loop/render_layers.hpp"

namespace pexlor::overlay {
namespace {

const char* const kText = "Enemy sniper on roof";  // 20 characters

void fade_pass(benchmark::State& state, bool keep_content) {
    const auto font = testing::dejavu_sans();
    if (!font) {
        state.SkipWithError("fonts-dejavu-core is not installed");
        return;
    }
    const double px = static_cast<double>(state.range(0));
    OverlayState overlay;
    OverlayBind bind{"t", "", BindKind::text};
    bind.text = kText;
    bind.textSize = px;
    overlay.binds = {bind};
    overlay.bind_layout.durationMs = 1000;
    overlay.bind_layout.fadeMs = 1'000'000;  // every pass below is inside the fade
    const std::chrono::steady_clock::time_point start{std::chrono::seconds(1)};
    overlay.showing_bind = ShowingBind{0, 0, 0.0, start};
    NullWindow crosshair, alert, audio;
    LayerRenderer renderer([&] { return font.get(); });
    std::vector<std::uint8_t> bgra;
    std::int64_t ms = 1000;
    for (auto _ : state) {
        ++ms;
        if (keep_content) {
            renderer.render_layers({crosshair, alert, audio}, overlay, {1920, 1080},
                                   start + std::chrono::milliseconds(ms));
        } else {
            auto content = layout_bind_text(*font, kText, static_cast<float>(px), bind.colour);
            core::to_premultiplied_bgra_into(content->pixels, 0.5, bgra);
            benchmark::DoNotOptimize(bgra.data());
        }
    }
}

void BM_BindFadePass(benchmark::State& state) { fade_pass(state, true); }
void BM_BindFadePassRelayout(benchmark::State& state) { fade_pass(state, false); }

BENCHMARK(BM_BindFadePass)->Arg(128)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BindFadePassRelayout)->Arg(128)->Arg(512)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pexlor::overlay
