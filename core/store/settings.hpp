#pragma once
// Every user setting apart from the crosshair library and the binds. Field
// order is the store text's key order.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/store/audio_settings.hpp"
#include "core/store/cursor_settings.hpp"
#include "core/store/extra_map.hpp"
#include "core/store/status_settings.hpp"

namespace pexlor::core {

// The dynamic ring's shape words, the default first. The store keeps any
// word it is sent; one it does not list draws as the default. The settings
// window gets them through tools/setting_words.
inline constexpr std::array<std::string_view, 3> ring_shape_words{"ring", "cross", "square"};
// The magnifier's shape words, the default first; any other word draws as
// the default. The settings window gets them through tools/setting_words.
inline constexpr std::array<std::string_view, 2> magnifier_shape_words{"circle", "square"};
constexpr bool is_square_magnifier(std::string_view shape) { return shape == magnifier_shape_words[1]; }
// Also what the zoom reset hotkey puts back.
inline constexpr double default_magnifier_zoom = 2.0;

struct Settings {
    std::optional<std::string> activeProfileId;
    bool overlayVisible = false;
    double scale = 100.0;
    double thickness = 0.0;
    double gap = 0.0;
    double offsetX = 0.0;
    double offsetY = 0.0;
    double opacity = 1.0;
    std::optional<std::string> colorMask;
    bool outline = false;
    std::string outlineColor = "#000000";
    std::string hotkeyToggle = "Alt+X";
    std::string hotkeySwitch = "Alt+C";
    std::string hotkeyMode = "toggle";
    std::string hotkeyStatus = "Alt+V";
    std::string hotkeyCursor = "Alt+Shift+C";
    double magnifierZoom = default_magnifier_zoom;
    double magnifierSize = 280.0;
    double magnifierPosX = 0.5;
    double magnifierPosY = 0.5;
    bool magnifierFollowCursor = false;
    std::string magnifierShape{magnifier_shape_words.front()};
    bool magnifierShowRing = true;
    std::string magnifierRingColor = "#ffffff";
    std::string magnifierSourceId = "auto:focused";
    std::string magnifierSourceName;
    std::string hotkeyMagnifier = "Alt+Z";
    bool dynamicEnabled = false;
    double dynamicBaseRadius = 30.0;
    double dynamicMaxRadius = 90.0;
    double dynamicExpandSpeed = 250.0;
    double dynamicRecoverSpeed = 120.0;
    double dynamicOpacity = 0.85;
    std::string dynamicColor = "#ffffff";
    double dynamicThickness = 2.0;
    std::string dynamicShape{ring_shape_words.front()};
    AudioSettings audio;
    StatusSettings status;
    CursorSettings cursor;
    double bindPosX = 0.5;
    double bindPosY = 0.5;
    double bindTextSize = 24.0;
    double bindImageScale = 0.5;
    double bindDurationMs = 500.0;
    double bindFadeMs = 400.0;
    double bindVolume = 0.5;
    std::string hotkeyZoomIn = "Ctrl+T";
    std::string hotkeyZoomOut = "Ctrl+G";
    std::string hotkeyZoomReset = "Ctrl+R";
    bool startMinimized = false;
    bool minimizeToTray = true;
    bool launchOnStartup = false;
    std::string theme = "dark";
    bool soundEnabled = true;
    ExtraMap extra;

    friend bool operator==(const Settings&, const Settings&) = default;
};

inline Settings default_settings() { return {}; }

}  // namespace pexlor::core
