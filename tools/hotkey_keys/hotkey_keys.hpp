#pragma once
// The keys the settings window's hotkey recorder may record, found by asking
// the overlay's hotkey parser about every key the recorder can name under
// every set of modifiers, so the page never stores a hotkey that cannot work.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "overlay/hotkeys/hotkeys.hpp"

namespace pexlor::tools {

using HotkeyParser = std::function<std::optional<overlay::ParsedHotkey>(std::string_view)>;

// `modifiers`: the recorder's modifier words in the order it writes them;
// `typingModifiers`: the words of which one must be held for a key that
// types; `keys`: for each key value the browser gives that registers with
// some modifiers, its `name` in the text and whether it is `typing`. Throws
// when the parser's answers take a shape these three cannot say.
nlohmann::json hotkey_keys_json(const HotkeyParser& parse = overlay::parse_hotkey);
// A plain script that defines the frozen `HotkeyKeys` object (that JSON) on
// the global object, and as module.exports under Node.
std::string hotkey_keys_script(const HotkeyParser& parse = overlay::parse_hotkey);

}  // namespace pexlor::tools
