/*
 * One table serves both directions: tray_menu turns its rows into the entries to show, and
 * tray_action_for_id looks the chosen id up in the same rows. A new entry needs its row here and a
 * matching kTrayMenuSize.
 */
#include "system/tray/tray_menu.hpp"

namespace pexlor::system {

namespace {

struct MenuRow {
    std::uint32_t id;
    std::string_view text;
    std::optional<TrayAction> action;
    bool TrayChecks::*check;
};

constexpr MenuRow kRows[kTrayMenuSize] = {
    {1, "Open Pexlor", TrayAction::OpenSettings, nullptr},
    {0, "", std::nullopt, nullptr},
    {2, "Show crosshair", TrayAction::ToggleOverlay, &TrayChecks::crosshair},
    {3, "Magnifier", TrayAction::ToggleMagnifier, &TrayChecks::magnifier},
    {5, "Audio radar", TrayAction::ToggleAudioRadar, &TrayChecks::audioRadar},
    {6, "Restore default cursor", TrayAction::RestoreCursor, nullptr},
    {0, "", std::nullopt, nullptr},
    {4, "Quit Pexlor", TrayAction::Quit, nullptr},
};

}  // namespace

std::array<TrayMenuItem, kTrayMenuSize> tray_menu(TrayChecks checks) {
    std::array<TrayMenuItem, kTrayMenuSize> items{};
    for (std::size_t i = 0; i < kTrayMenuSize; ++i) {
        const auto& row = kRows[i];
        // The null test comes first because reading through a null member pointer is undefined;
        // rows without a toggle stay unmarked.
        items[i] = {row.id, row.text, row.id == 0, row.check != nullptr && checks.*row.check};
    }
    return items;
}

std::optional<TrayAction> tray_action_for_id(std::uint32_t id) {
    if (id == 0) return std::nullopt;
    // The first match wins, so ids other than 0 must stay unique.
    for (const auto& row : kRows) {
        if (row.id == id) return row.action;
    }
    return std::nullopt;
}

}  // namespace pexlor::system
