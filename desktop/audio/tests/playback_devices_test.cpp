/*
 * Tests how playback devices are classified, checked for Equalizer APO and listed, with fakes in
 * place of the Windows registry and the endpoint enumeration. Types come from keywords in the two
 * device names, the APO is found by comparing class ids in an endpoint's FxProperties values, and
 * the list is built from the answer held by the fake endpoints. The tests that use a fake fill it
 * first and then call the code under test.
 */
#include "desktop/audio/playback_devices.hpp"

#include <gtest/gtest.h>

#include "desktop/tests/support/fake_apo.hpp"

namespace pexlor::desktop::audio {
namespace playback_devices_test {
namespace {

using desktop::testing::FakeApo;
using desktop::testing::reg_sz;

constexpr auto kFxKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Render\\{G1}\\FxProperties";
constexpr auto kFx5 = u"{d04e05a6-594b-4fb6-a80d-01af5eed7d1d},5";
constexpr auto kFx6 = u"{d04e05a6-594b-4fb6-a80d-01af5eed7d1d},6";

TEST(PlaybackDevices, DeviceTypeByFirstKeyword) {
    // Order decides when several keywords match: headphones wins over USB, and onboard wins over
    // speakers for "High Definition Audio Device". HDMI is found even inside a longer word, as in
    // xHDMIx, but BT is not, so BTX stays unknown.
    const struct {
        std::string name, device_name, type;
    } cases[] = {
        {"Speakers", "Realtek(R) Audio", "onboard"},
        {"Headphones", "USB Audio Device", "headphones"},
        {"Pods BT", "", "bluetooth"},
        {"BTX", "", "unknown"},
        {"Monitor", "NVIDIA xHDMIx Output", "hdmi"},
        {"CABLE Input", "VB-Audio Virtual Cable", "virtual"},
        {"Speakers", "High Definition Audio Device", "onboard"},
        {"Speakers", "", "speakers"},
        {"{0.0.0}.{G}", "", "unknown"},
        {"Out", "DisplayPort", "hdmi"},
    };
    for (const auto& c : cases) EXPECT_EQ(device_type(c.name, c.device_name), c.type) << c.name << " / " << c.device_name;
}

TEST(PlaybackDevices, GuidComparison) {
    constexpr auto guid = "{D9BD9B5D-50E9-4E65-A90E-A2C50D5A375E}";
    EXPECT_TRUE(guid_eq_ignore_case("{d9bd9b5d-50e9-4e65-a90e-a2c50d5a375e}", guid));
    EXPECT_TRUE(guid_eq_ignore_case("  D9BD9B5D-50E9-4E65-A90E-A2C50D5A375E ", guid));
    EXPECT_TRUE(guid_eq_ignore_case("{{D9BD9B5D-50E9-4E65-A90E-A2C50D5A375E}}", guid));
    EXPECT_FALSE(guid_eq_ignore_case("{D9BD9B5D-50E9-4E65-A90E-A2C50D5A375F}", guid));
    // Outer spaces and braces are ignored, but other characters are not, so the trailing dash
    // makes the two differ.
    EXPECT_FALSE(guid_eq_ignore_case("D9BD9B5D-50E9-4E65-A90E-A2C50D5A375E-", guid));
    // Both kinds of brace are stripped from both ends, whichever way they face, while a brace
    // between other characters stays.
    EXPECT_EQ(trim_guid_braces("}{a{b}{"), "a{b");
}

TEST(PlaybackDevices, ApoEnabledFromFxProperties) {
    const std::u16string class_id = u"{D9BD9B5D-50E9-4E65-A90E-A2C50D5A375E}";
    const struct {
        std::string name;
        std::optional<desktop::testing::FakeRegistryValue> fx5, fx6;
        bool enabled;
    } cases[] = {
        {"no values", std::nullopt, std::nullopt, false},
        {"lower case, spaces", reg_sz(u"  {d9bd9b5d-50e9-4e65-a90e-a2c50d5a375e} "), std::nullopt, true},
        {"no braces, in the second value", reg_sz(u"other"), reg_sz(u"62DC1A93-B076-44B7-8027-31C4BD21CB4D"), true},
        {"binary UTF-16 up to its first zero", desktop::testing::FakeRegistryValue{3, desktop::testing::utf16_bytes(class_id + u"\0junk")}, std::nullopt, true},
        {"binary of odd length", desktop::testing::FakeRegistryValue{3, {1, 2, 3}}, std::nullopt, false},
        {"another effect", reg_sz(u"{00000000-0000-0000-0000-000000000000}"), std::nullopt, false},
    };
    for (const auto& c : cases) {
        desktop::testing::FakeRegistry registry;
        // The empty key is created first, so the row without values tests a key that exists but
        // holds neither effect value.
        registry.keys[{RegistryRoot::local_machine, kFxKey}] = {};
        if (c.fx5) registry.set(kFxKey, kFx5, *c.fx5);
        if (c.fx6) registry.set(kFxKey, kFx6, *c.fx6);
        EXPECT_EQ(has_apo_enabled(registry, "{0.0.0.00000000}.{G1}"), c.enabled) << c.name;
    }
    // This registry is given a matching value, so the two negative results below come from the
    // endpoint id alone: one has no braced part and the other never closes its last brace.
    desktop::testing::FakeRegistry registry;
    registry.set(kFxKey, kFx5, reg_sz(class_id));
    EXPECT_FALSE(has_apo_enabled(registry, "no guid"));
    EXPECT_FALSE(has_apo_enabled(registry, "{0.0.0.00000000}.{G1"));
}

TEST(PlaybackDevices, ListIsSortedStablyAndFallsBack) {
    FakeApo apo;
    // Eight endpoints go in and seven come out: the one without an id is dropped, and the one
    // without a name is listed under its id. State 1 counts as active, while 4 and 8 do not.
    apo.endpoints->answer = EndpointList{
        .default_id = "{d}.{G3}",
        .endpoints = {
            {"{a}.{G1}", "zeta", "Realtek", 4},
            {std::nullopt, "unreadable", "", 1},
            {"{b}.{G2}", "Alpha", "", 1},
            {"{g}.{G7}", "écho", "", 8},
            {"{c}.{G4}", "ÉCHO", "", 8},
            {"{d}.{G3}", "beta", "USB", 1},
            {"{e}.{G5}", std::nullopt, std::nullopt, std::nullopt},
            {"{f}.{G6}", "echo", "", 8},
        }};
    const auto devices = list_playback_devices(apo.ports());
    ASSERT_TRUE(devices);
    std::vector<std::string> order;
    for (const auto& device : *devices) order.push_back(device.name);
    // Default first; then active by name ignoring case; then inactive ones, names equal in full lower case in listing order.
    EXPECT_EQ(order, (std::vector<std::string>{"beta", "Alpha", "{e}.{G5}", "echo", "zeta", "écho", "ÉCHO"}));
    EXPECT_TRUE((*devices)[0].isDefault);
    EXPECT_EQ((*devices)[0].deviceType, "usb");
    EXPECT_TRUE((*devices)[2].isActive) << "an unreadable state counts as active";
    EXPECT_EQ((*devices)[2].deviceName, "");
    EXPECT_FALSE((*devices)[3].isActive);
}

TEST(PlaybackDevices, FailedStepsGiveTheirMessages) {
    FakeApo apo;
    const struct {
        EndpointStep step;
        std::string message;
    } cases[] = {
        {EndpointStep::create_enumerator, "could not create the audio device enumerator: boom (0x80004005)"},
        {EndpointStep::enumerate, "could not enumerate playback devices: boom (0x80004005)"},
        {EndpointStep::count, "could not count playback devices: boom (0x80004005)"},
    };
    // The fake fails with a step and a detail. The step selects the wording, and the detail
    // follows unchanged after the colon.
    for (const auto& c : cases) {
        apo.endpoints->answer = std::unexpected(EndpointFailure{c.step, "boom (0x80004005)"});
        EXPECT_EQ(list_playback_devices(apo.ports()).error(), c.message);
    }
}

}  // namespace
}  // namespace playback_devices_test
}  // namespace pexlor::desktop::audio
