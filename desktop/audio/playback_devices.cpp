/*
 * Lists the playback devices for the settings window, each with a guessed type and whether an
 * Equalizer APO class id is registered in its effect settings. list_playback_devices takes the
 * endpoints from one port, looks each one up in the registry through another, fills in missing
 * fields and sorts the result. The helpers above it only normalise text, so that ids and names
 * compare regardless of braces, padding or letter case.
 */
#include "desktop/audio/playback_devices.hpp"

#include <algorithm>
#include <fmt/format.h>

#include "core/common/lower_case.hpp"
#include "core/common/utf16.hpp"
#include "core/common/white_space.hpp"
#include "desktop/audio/apo_detection.hpp"

namespace pexlor::desktop::audio {
namespace {

constexpr std::string_view kApoClassIds[] = {"{D9BD9B5D-50E9-4E65-A90E-A2C50D5A375E}",
                                             "{62DC1A93-B076-44B7-8027-31C4BD21CB4D}"};
constexpr std::u16string_view kFxValues[] = {u"{d04e05a6-594b-4fb6-a80d-01af5eed7d1d},5",
                                             u"{d04e05a6-594b-4fb6-a80d-01af5eed7d1d},6"};
constexpr std::uint32_t kDeviceStateActive = 1;

struct Keyword {
    std::string_view word;
    std::string_view type;
};

// Order decides, as device_type takes the first match: "USB Headset" is headphones, not usb, and
// "Bluetooth Headphones" is bluetooth. Words must be lower case to match. The blank in " bt" keeps
// it from matching inside a word.
constexpr Keyword kKeywords[] = {
    {"bluetooth", "bluetooth"}, {" bt", "bluetooth"},  {"headphone", "headphones"}, {"headset", "headphones"},
    {"earphone", "headphones"}, {"earbud", "headphones"}, {"hdmi", "hdmi"},         {"displayport", "hdmi"},
    {"usb", "usb"},             {"virtual", "virtual"},   {"cable", "virtual"},     {"realtek", "onboard"},
    {"high definition audio", "onboard"}, {"builtin", "builtin"}, {"speaker", "speakers"},
};

// Changes A to Z only, so the bytes of multi-byte UTF-8 characters stay intact.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Values that registry_text does not give as text are read as raw UTF-16, low byte first, up to
// the first zero unit: bytes 7B 00 make "{". An odd length, fewer than two bytes or no units
// before the zero give nothing.
std::optional<std::string> fx_text(const RawValue& value) {
    if (auto text = registry_text(value)) return std::move(*text);
    if (value.bytes.size() < 2 || value.bytes.size() % 2 != 0) return std::nullopt;
    std::u16string units;
    for (std::size_t i = 0; i + 1 < value.bytes.size(); i += 2) {
        const auto unit = static_cast<char16_t>(value.bytes[i] | (value.bytes[i + 1] << 8));
        if (unit == 0) break;
        units += unit;
    }
    if (units.empty()) return std::nullopt;
    return core::utf16_to_utf8_lossy(units);
}

std::string_view trim_nuls(std::string_view text) {
    while (!text.empty() && text.front() == '\0') text.remove_prefix(1);
    while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
    return text;
}

std::string failure_message(const EndpointFailure& failure) {
    switch (failure.step) {
        case EndpointStep::create_enumerator:
            return fmt::format("could not create the audio device enumerator: {}", failure.system_error);
        case EndpointStep::enumerate: return fmt::format("could not enumerate playback devices: {}", failure.system_error);
        case EndpointStep::count: return fmt::format("could not count playback devices: {}", failure.system_error);
    }
    // Reached only for a step value outside the cases above.
    return failure.system_error;
}

}  // namespace

// Strips any run of either brace from both ends, so "{AB}", "AB}" and "AB" all give "AB". The
// result is a view into text, which must outlive it.
std::string_view trim_guid_braces(std::string_view text) {
    while (!text.empty() && (text.front() == '{' || text.front() == '}')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == '{' || text.back() == '}')) text.remove_suffix(1);
    return text;
}

// White space is trimmed from text only; guid is expected without any. The length check rules out
// a match on a mere prefix.
bool guid_eq_ignore_case(std::string_view text, std::string_view guid) {
    const auto a = trim_guid_braces(core::trim_white_space(text));
    const auto b = trim_guid_braces(guid);
    return a.size() == b.size() &&
           std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

std::string device_type(std::string_view name, std::string_view device_name) {
    // The joining blank also lets a device name that begins with "BT" match the keyword " bt".
    std::string text = fmt::format("{} {}", name, device_name);
    std::ranges::transform(text, text.begin(), ascii_lower);
    for (const auto& keyword : kKeywords)
        if (text.find(keyword.word) != std::string::npos) return std::string(keyword.type);
    return "unknown";
}

// Puts the default device first, then active ones, then orders by name without regard to case.
// Devices equal in all three compare false both ways, as the sort requires.
bool compare_playback_devices(const PlaybackDevice& a, const PlaybackDevice& b) {
    if (a.isDefault != b.isDefault) return a.isDefault;
    if (a.isActive != b.isActive) return a.isActive;
    return core::to_lower_full(a.name) < core::to_lower_full(b.name);
}

bool has_apo_enabled(RegistryPort& registry, std::string_view endpoint_id) {
    // The last brace group names the registry key: "{0.0.0.00000000}.{ab}" gives "{ab}", braces
    // included. An id without a complete group counts as not enabled.
    const auto open = endpoint_id.rfind('{');
    if (open == std::string_view::npos) return false;
    const auto close = endpoint_id.find('}', open);
    if (close == std::string_view::npos) return false;
    const auto guid = endpoint_id.substr(open, close - open + 1);
    auto key = registry.open_key_read(
        RegistryRoot::local_machine,
        fmt::format("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Render\\{}\\FxProperties", guid));
    // A key that cannot be opened also means not enabled, not an error.
    if (!key) return false;
    for (const auto name : kFxValues) {
        auto raw = read_raw_value(**key, name);
        // A value that is missing or unreadable does not end the search; the other one may still
        // match.
        if (!raw) continue;
        const auto text = fx_text(*raw);
        if (!text) continue;
        // NULs go first, since they could otherwise shield blanks from the white space trim. The
        // view points into text, so it is valid only within this pass.
        const auto value = core::trim_white_space(trim_nuls(*text));
        if (std::ranges::any_of(kApoClassIds, [&](auto id) { return guid_eq_ignore_case(value, id); })) return true;
    }
    return false;
}

// Only a failure to list the endpoints is an error; gaps in a single endpoint are filled with
// defaults.
std::expected<std::vector<PlaybackDevice>, std::string> list_playback_devices(const ApoPorts& ports) {
    auto listed = ports.endpoints->list_render_endpoints();
    if (!listed) return std::unexpected(failure_message(listed.error()));
    std::vector<PlaybackDevice> devices;
    for (auto& endpoint : listed->endpoints) {
        // Without an id the device could be neither looked up nor matched with the default, so it
        // is left out.
        if (!endpoint.id) continue;
        PlaybackDevice device;
        device.id = *endpoint.id;
        // The id stands in for a missing name. Name and deviceName must be set before device_type
        // reads them below.
        device.name = endpoint.name.value_or(device.id);
        device.deviceName = endpoint.device_name.value_or("");
        // An unknown state counts as active; otherwise the active bit decides, whatever other bits
        // are set.
        device.isActive = !endpoint.state || (*endpoint.state & kDeviceStateActive) != 0;
        device.hasApoEnabled = has_apo_enabled(*ports.registry, device.id);
        device.deviceType = device_type(device.name, device.deviceName);
        // With no default id known, no device is marked as default.
        device.isDefault = listed->default_id && *listed->default_id == device.id;
        devices.push_back(std::move(device));
    }
    // The stable sort keeps devices that compare equal in the order the system listed them.
    std::ranges::stable_sort(devices, compare_playback_devices);
    return devices;
}

nlohmann::json playback_device_json(const PlaybackDevice& device) {
    return {{"id", device.id},
            {"name", device.name},
            {"deviceName", device.deviceName},
            {"deviceType", device.deviceType},
            {"isActive", device.isActive},
            {"isDefault", device.isDefault},
            {"hasApoEnabled", device.hasApoEnabled}};
}

}  // namespace pexlor::desktop::audio
