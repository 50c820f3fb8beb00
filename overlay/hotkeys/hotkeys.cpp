/*
 * Parses hotkey texts such as "Ctrl+Shift+K" into modifier bits and a virtual key, and registers
 * the results with a hotkey service. Parsing splits at each plus sign and tries a part as a
 * modifier, then as a function key, then as a single character. Registration goes on past refusals
 * and logs who holds the combination, looking first among the program's own hotkeys.
 */
#include "overlay/hotkeys/hotkeys.hpp"

#include <array>
#include <utility>

#include "core/common/utf8.hpp"
#include "core/common/white_space.hpp"
#include "system/log/logging.hpp"

namespace pexlor::overlay {

namespace {

constexpr std::uint32_t kVkF1 = 0x70;
constexpr unsigned kFunctionKeys = 24;

// Several words may share a bit, so "ctrl" and "control" give the same hotkey.
constexpr std::array<std::pair<std::string_view, std::uint32_t>, 7> kModifierWords = {{
    {"alt", kModAlt},
    {"ctrl", kModControl},
    {"control", kModControl},
    {"shift", kModShift},
    {"win", kModWin},
    {"meta", kModWin},
    {"super", kModWin},
}};

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only ASCII letters fold: a fullwidth "Ｃｔｒｌ" is not a modifier.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

std::optional<std::uint32_t> modifier_of(std::string_view part) {
    for (const auto& [word, bit] : kModifierWords)
        if (equals_ignoring_ascii_case(part, word)) return bit;
    return std::nullopt;
}

// "F1" to "F24", leading zeros allowed; the digits are never converted
// whole, so an endless number cannot overflow.
std::optional<std::uint32_t> function_key_of(std::string_view part) {
    // A lone "F" is too short here and goes on to single_character_key, which reads it as the
    // letter.
    if (part.size() < 2 || ascii_lower(part[0]) != 'f') return std::nullopt;
    unsigned number = 0;
    for (const char c : part.substr(1)) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + static_cast<unsigned>(c - '0');
        // Checked after every digit, so number never exceeds 249 before the return. "F0012" passes
        // as 12, while "F25" stops here.
        if (number > kFunctionKeys) return std::nullopt;
    }
    if (number < 1) return std::nullopt;
    // F1 to F24 have consecutive codes: F12 gives 0x70 + 12 - 1 = 0x7B.
    return kVkF1 + number - 1;
}

// Named by a single character that is not an ASCII letter or digit.
constexpr std::uint32_t kUnusableKey = 0;

// A part of one Unicode scalar names a key, usable or not.
std::optional<std::uint32_t> single_character_key(std::string_view part) {
    std::size_t pos = 0;
    const auto scalar = core::decode_utf8_at(part, pos);
    // Decoding must end exactly at the end of the part, so a longer word is not taken for its
    // first character.
    if (!scalar || pos != part.size()) return std::nullopt;
    const char32_t c = *scalar;
    // The virtual key of a letter is its uppercase ASCII code, so "k" and "K" both give 0x4B.
    if (c >= U'a' && c <= U'z') return c - U'a' + U'A';
    if ((c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9')) return c;
    return kUnusableKey;
}

// These keys produce text when pressed, so parse_hotkey wants Ctrl, Alt or Win with them.
// "Shift+K" is refused and "Ctrl+Shift+K" accepted, while F5 may stand alone.
bool types_text(std::uint32_t key) { return (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'); }

const HotkeyRegistration* holder_of(const HotkeyRegistration& wanted,
                                    std::span<const HotkeyRegistration* const> held) {
    for (const auto* other : held)
        if (other->modifiers == wanted.modifiers && other->key == wanted.key) return other;
    return nullptr;
}

}  // namespace

// Modifiers add up in any order, but only the last key counts: "Ctrl+A+B" is Ctrl+B. One unknown
// word refuses the whole text.
std::optional<ParsedHotkey> parse_hotkey(std::string_view text) {
    std::uint32_t modifiers = 0;
    std::optional<std::uint32_t> key;
    std::size_t start = 0;
    while (start <= text.size()) {
        // Without a further plus sign the part runs to the end of the text; start then becomes
        // size + 1, which ends the loop.
        const std::size_t plus = std::min(text.find('+', start), text.size());
        const std::string_view part = core::trim_white_space(text.substr(start, plus - start));
        start = plus + 1;
        // Empty parts are skipped, so "Ctrl++K" reads as Ctrl+K and the plus sign itself cannot be
        // named as a key.
        if (part.empty()) continue;
        if (const auto bit = modifier_of(part)) {
            modifiers |= *bit;
        } else if (const auto function_key = function_key_of(part)) {
            key = function_key;
        } else if (const auto single = single_character_key(part)) {
            // The order matters: "F5+;" ends with no usable key, while ";+F5" ends with F5.
            key = single;  // an unusable character unsets an earlier key
        } else {
            return std::nullopt;
        }
    }
    if (!key || *key == kUnusableKey) return std::nullopt;
    // Shift still types: Shift+K takes the capital K.
    if (types_text(*key) && (modifiers & (kModControl | kModAlt | kModWin)) == 0) return std::nullopt;
    return ParsedHotkey{modifiers, *key};
}

std::vector<std::int32_t> register_hotkeys(HotkeyService& service, WindowHandle window,
                                           std::span<const HotkeyRegistration> hotkeys,
                                           std::span<const HotkeyRegistration> held) {
    // Points into both spans, without copying, at everything known to be registered by this
    // program.
    std::vector<const HotkeyRegistration*> ours;
    for (const auto& hotkey : held) ours.push_back(&hotkey);
    std::vector<std::int32_t> registered;
    for (const auto& hotkey : hotkeys) {
        // A refusal skips only this hotkey; the rest are still tried, so the result may hold fewer
        // ids than were asked for.
        if (service.register_hotkey(window, hotkey.id, hotkey.modifiers, hotkey.key)) {
            registered.push_back(hotkey.id);
            // Added at once, so a later duplicate in the same list is reported as held by this one
            // and not by another app.
            ours.push_back(&hotkey);
        } else if (const auto* holder = holder_of(hotkey, ours)) {
            pexlor::log::logger("pexlor_overlay::win")
                ->warn("hotkey {} (vk 0x{:02x}) is already in use by Pexlor's {}", hotkey.id, hotkey.key, holder->holder);
        } else {
            pexlor::log::logger("pexlor_overlay::win")
                ->warn("hotkey {} (vk 0x{:02x}) is already in use by another app", hotkey.id, hotkey.key);
        }
    }
    return registered;
}

}  // namespace pexlor::overlay
