#pragma once
// What goes between the desktop side and the pexlor-tray thread.
#include <cstdint>
#include <variant>
#include <vector>

namespace pexlor::system {

// The check marks of the menu's three toggle items.
struct TrayChecks {
    bool crosshair = false;
    bool magnifier = false;
    bool audioRadar = false;

    friend bool operator==(const TrayChecks&, const TrayChecks&) = default;
};

// One byte on the action channel; the values are fixed.
enum class TrayAction : std::uint8_t {
    OpenSettings = 0,
    ToggleOverlay = 1,
    ToggleMagnifier = 2,
    ToggleAudioRadar = 3,
    RestoreCursor = 4,
    Quit = 5,
};

namespace tray_command {
struct SetChecks {
    TrayChecks checks;
};
// Straight RGBA rows, top to bottom; the tray thread checks the sizes.
struct SetIcon {
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
struct Shutdown {};
}  // namespace tray_command

using TrayCommand = std::variant<tray_command::SetChecks, tray_command::SetIcon, tray_command::Shutdown>;

}  // namespace pexlor::system
