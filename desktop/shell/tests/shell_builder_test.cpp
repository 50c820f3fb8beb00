// The builder with nothing handed over but the store, as the benches use it;
// the tests' fixture hands over every part, so every other suite covers that.
#include "desktop/shell/shell_builder.hpp"

#include <gtest/gtest.h>

#include "desktop/shell/shell_payloads.hpp"

namespace pexlor::desktop {
namespace shell_builder_test {
namespace {

TEST(ShellBuilder, FromAStoreAloneGivesAShellWhoseOverlayAndBridgeListenToNobody) {
    core::StoreData data;
    data.settings.audio.overlayEnabled = true;
    data.settings.audio.overlayStyle = "bars";
    const auto shell = ShellBuilder(core::Store{"pexlor-store.json", std::move(data), std::nullopt}).build();

    EXPECT_EQ(shell->tray, nullptr);
    EXPECT_NE(shell->pointer, nullptr);
    EXPECT_NE(shell->sounds, nullptr);
    EXPECT_NE(shell->clock, nullptr);
    // Sends and wakes reach nobody, and nothing comes back.
    resync_overlay(*shell);
    shell->bridge_wake();
    EXPECT_EQ(shell->overlay.try_event(), std::nullopt);
    // The radar's look is made from the store handed over.
    const auto radar = radar_payload(*shell, overlay::AudioFrame{});
    ASSERT_TRUE(radar);
    EXPECT_EQ(radar->style, static_cast<std::uint8_t>(overlay::RadarStyle::bars));
}

}  // namespace
}  // namespace shell_builder_test
}  // namespace pexlor::desktop
