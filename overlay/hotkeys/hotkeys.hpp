#pragma once
// Hotkey texts such as "Ctrl+Shift+M" and their registration on a window.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "overlay/platform/overlay_ports.hpp"

namespace pexlor::overlay {

inline constexpr std::uint32_t kModAlt = 0x1;
inline constexpr std::uint32_t kModControl = 0x2;
inline constexpr std::uint32_t kModShift = 0x4;
inline constexpr std::uint32_t kModWin = 0x8;

struct ParsedHotkey {
    std::uint32_t modifiers = 0;  // kMod* bits
    std::uint32_t key = 0;        // virtual-key code

    friend bool operator==(const ParsedHotkey&, const ParsedHotkey&) = default;
};

// None when the text names no usable key, and for a letter or digit without
// Ctrl, Alt or Win: registered, it would stop that key typing in every program.
std::optional<ParsedHotkey> parse_hotkey(std::string_view text);

struct HotkeyRegistration {
    std::int32_t id = 0;
    std::uint32_t modifiers = 0;
    std::uint32_t key = 0;
    std::string holder;  // how the log names it when another of ours is refused for it
};

// Registers each in order; the ids that registered, in input order. A refused
// one is logged and left out, the rest go on. `held` are Pexlor's own already
// registered: a refusal for one of them, or for one registered earlier in this
// call, names it instead of another app.
std::vector<std::int32_t> register_hotkeys(HotkeyService& service, WindowHandle window,
                                           std::span<const HotkeyRegistration> hotkeys,
                                           std::span<const HotkeyRegistration> held = {});

}  // namespace pexlor::overlay
