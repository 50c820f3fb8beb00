#pragma once
// The payloads of the overlay commands and events. Colours are RgbaColor
// (R in the low byte, A in the high byte).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <expected>

#include "core/picture/rgba_frame.hpp"
#include "core/raster/raster_types.hpp"
#include "core/store/records.hpp"
#include "core/store/status_settings.hpp"
#include "overlay/messages/audio_frame.hpp"

namespace pexlor::overlay {

using core::RgbaColor;
using core::RgbaFrame;

// An opaque window handle (HWND) as the portable code carries it.
using WindowHandle = std::uintptr_t;

inline constexpr RgbaColor kOpaqueWhite = 0xFFFFFFFFu;

struct CrosshairFrames {
    std::vector<RgbaFrame> frames;  // each width * height * 4 RGBA bytes
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // From a profile with an animation, even one of a single frame: such a
    // crosshair keeps its own colours under a colour mask.
    bool animated = false;

    // The profile's decoded frames with its size; the decoding error unchanged.
    static std::expected<CrosshairFrames, std::string> from_profile(const core::Profile& profile);

    friend bool operator==(const CrosshairFrames&, const CrosshairFrames&) = default;
};

struct CrosshairAppearance {
    double scale = 1.0;  // factor, 1.0 = 100 %
    double thickness = 0.0;
    double gap = 0.0;
    double offsetX = 0.0;
    double offsetY = 0.0;
    double opacity = 1.0;
    std::optional<RgbaColor> colorMask;
    std::optional<RgbaColor> outlineColor;  // present only while the outline is on
    bool visible = false;

    friend bool operator==(const CrosshairAppearance&, const CrosshairAppearance&) = default;
};

enum class RingShape : std::uint8_t { ring = 0, cross = 1, square = 2 };

struct RingSettings {
    double baseRadius = 30.0;
    double maxRadius = 90.0;
    double expandSpeed = 250.0;   // radius units per second
    double recoverSpeed = 120.0;  // radius units per second
    double opacity = 0.85;
    double thickness = 2.0;
    RgbaColor colour = kOpaqueWhite;
    RingShape shape = RingShape::ring;  // any value past cross is drawn as the square
    bool enabled = false;

    friend bool operator==(const RingSettings&, const RingSettings&) = default;
};

struct MagnifierSettings {
    std::optional<WindowHandle> target;
    double zoom = 2.0;
    double size = 280.0;
    double posX = 0.5;
    double posY = 0.5;
    RgbaColor ringColour = kOpaqueWhite;
    bool enabled = false;
    bool followCursor = true;
    bool square = false;
    bool showRing = true;
    bool autoFocused = true;

    friend bool operator==(const MagnifierSettings&, const MagnifierSettings&) = default;
};

inline constexpr std::size_t kHotkeyActions = 9;

// The hotkey actions as the Settings page names them, for ids 1 to 9.
inline constexpr std::array<std::string_view, kHotkeyActions> kHotkeyActionNames = {
    "Toggle visibility", "Switch crosshair", "Toggle magnifier",      "Zoom in",             "Zoom out",
    "Reset zoom",        "Toggle audio radar", "Toggle status overlay", "Toggle custom cursor"};

// One optional text per hotkey action, for the hotkey ids 1 to 9.
struct HotkeySet {
    std::array<std::optional<std::string>, kHotkeyActions> texts;

    friend bool operator==(const HotkeySet&, const HotkeySet&) = default;
};

enum class BindKind : std::uint8_t { text = 0, image = 1, sound = 2 };

// A prepared bind. The engine itself reads the id, the hotkey, the kind, the
// image frames and the duration; the pop-up drawing reads the rest.
struct OverlayBind {
    std::string id;
    std::string hotkey;
    BindKind kind = BindKind::text;
    std::string text;
    RgbaColor colour = kOpaqueWhite;
    double textSize = 0.0;
    std::vector<RgbaFrame> frames;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double scale = 1.0;
    double durationMs = 0.0;  // 0 or less: the layout's duration applies
    std::optional<std::string> asset;  // the file name as stored
    double volume = 0.0;               // carried for the desktop side, which plays sounds

    friend bool operator==(const OverlayBind&, const OverlayBind&) = default;
};

struct BindLayout {
    double posX = 0.5;
    double posY = 0.5;
    double textSize = 24.0;
    double imageScale = 0.5;
    double durationMs = 500.0;
    double fadeMs = 400.0;
    double volume = 0.5;

    friend bool operator==(const BindLayout&, const BindLayout&) = default;
};

enum class RadarStyle : std::uint8_t { spectrum = 0, bars = 1, radar = 2 };

// The desktop fills every field of a shown radar from the store, and a
// hidden one draws nothing, so the look holds no defaults of its own.
struct AudioOverlay {
    AudioFrame frame;
    double posX = 0.0;
    double posY = 0.0;
    double size = 0.0;
    double opacity = 0.0;
    std::uint64_t slices = 0;
    std::uint64_t sectorBars = 0;
    RgbaColor colour = 0;
    RgbaColor accentColour = 0;
    bool visible = false;
    bool centerDot = false;
    std::uint8_t style = 0;

    friend bool operator==(const AudioOverlay&, const AudioOverlay&) = default;
};

// The payload sent while the audio radar is off; the overlay starts with it too.
AudioOverlay default_audio_overlay();

struct NetworkMetrics {
    bool online = false;
    std::optional<float> pingMs;
    std::optional<float> lossPct;
    std::optional<float> jitterMs;
    std::optional<std::string> target;
    bool icmpBlocked = false;

    friend bool operator==(const NetworkMetrics&, const NetworkMetrics&) = default;
};

// The store's status section as the panel is told it, with what the panel
// shows beside it.
struct StatusPanelSettings : core::StatusSettings {
    std::optional<std::string> profileName;
    // The overlay's own measurements: senders leave them absent.
    std::optional<NetworkMetrics> network;
    std::optional<float> fps;
    bool crosshairOn = false;
    bool magnifierOn = false;
    bool radarOn = false;
    bool cursorOn = false;

    friend bool operator==(const StatusPanelSettings&, const StatusPanelSettings&) = default;
};

struct StatusMetrics {
    std::optional<float> fps;
    std::optional<std::string> fpsSource;  // "present", "present-dxgk", "capture" or "magnifier"
    std::optional<std::uint32_t> fpsPid;
    std::optional<NetworkMetrics> network;

    friend bool operator==(const StatusMetrics&, const StatusMetrics&) = default;
};

}  // namespace pexlor::overlay
