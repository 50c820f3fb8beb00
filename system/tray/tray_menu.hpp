#pragma once
// The tray's popup menu and what each of its command ids stands for.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "system/tray/tray_messages.hpp"

namespace pexlor::system {

struct TrayMenuItem {
    std::uint32_t id = 0;  // 0 for a separator
    std::string_view text;
    bool separator = false;
    bool checked = false;

    friend bool operator==(const TrayMenuItem&, const TrayMenuItem&) = default;
};

inline constexpr std::size_t kTrayMenuSize = 8;

// The eight entries in menu order, with the check marks applied.
std::array<TrayMenuItem, kTrayMenuSize> tray_menu(TrayChecks checks);

// The ids are not in menu order: "Quit Pexlor" is 4, "Audio radar" 5.
// None for 0 (dismissed) and any id the menu does not have.
std::optional<TrayAction> tray_action_for_id(std::uint32_t id);

}  // namespace pexlor::system
