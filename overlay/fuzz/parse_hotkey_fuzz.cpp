// Hotkey texts come from the settings file: whatever parses is a known
// modifier set with a letter, digit or function key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "overlay/hotkeys/hotkeys.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto hotkey = pexlor::overlay::parse_hotkey(text);
    if (!hotkey) return 0;
    const std::uint32_t key = hotkey->key;
    const bool known_key = (key >= 0x30 && key <= 0x39) || (key >= 0x41 && key <= 0x5A) || (key >= 0x70 && key <= 0x87);
    if (!known_key || (hotkey->modifiers & ~0xFu) != 0) std::abort();
    if (text.find_first_not_of(" \t+") == std::string_view::npos) std::abort();  // nothing names a key
    return 0;
}
