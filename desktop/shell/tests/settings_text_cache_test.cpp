#include "desktop/shell/settings_text_cache.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "core/store/settings_value.hpp"

namespace pexlor::desktop {
namespace settings_text_cache_test {
namespace {

// The same settings share one text; any change, down to an undefined key
// or a section's member, gives the text of a fresh encoding.
TEST(SettingsText, KeptUntilTheSettingsChange) {
    const std::pair<const char*, std::function<void(core::Settings&)>> changes[] = {
        {"a top-level number", [](core::Settings& s) { s.thickness += 1; }},
        {"an optional text", [](core::Settings& s) { s.colorMask = "#ff00ff"; }},
        {"a status member", [](core::Settings& s) { s.status.textSize = 20; }},
        {"an audio curve", [](core::Settings& s) { s.audio.customGains.push_back(3); }},
        {"an undefined key", [](core::Settings& s) { s.extra["note"] = "x"; }},
    };
    for (const auto& [name, change] : changes) {
        SettingsTextCache cache;
        core::Settings settings = core::default_settings();
        const auto first = cache.text_for(settings);
        EXPECT_EQ(cache.text_for(core::Settings(settings)), first) << name << ": equal settings, the same text";
        change(settings);
        const auto changed = cache.text_for(settings);
        EXPECT_EQ(*changed, core::settings_to_json_value(settings).dump()) << name;
        EXPECT_NE(*changed, *first) << name;
        EXPECT_EQ(*first, core::settings_to_json_value(core::default_settings()).dump()) << name << ": kept as it was";
    }
}

}  // namespace
}  // namespace settings_text_cache_test
}  // namespace pexlor::desktop
