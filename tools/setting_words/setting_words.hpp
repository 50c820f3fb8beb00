#pragma once
// The settings window's word lists, bounds and text limits script, made from
// the store's own tables.
#include <string>

#include <nlohmann/json.hpp>

namespace pexlor::tools {

// Each setting the window offers a list of choices for (words, or counts),
// by its "section.key", in the table's order. The store keeps most to their
// list; the probe interval only to its bounds.
nlohmann::json setting_words_json();
// Each row of the settings' bounds table, by its key: `min` and `max` in the
// setting's own unit, as the store and the page's scripts clamp it.
nlohmann::json setting_bounds_json();
// How many characters of a text the native side shows, by "section.what":
// the page cuts its copy of the same text where the overlay does.
nlohmann::json text_limits_json();
// A plain script that defines the frozen `SettingWords`, `SettingBounds` and
// `TextLimits` objects (those JSON) on the global object, and all three as
// module.exports under Node.
std::string setting_words_script();

}  // namespace pexlor::tools
