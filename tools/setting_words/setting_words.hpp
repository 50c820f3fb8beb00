#pragma once
// The settings window's word lists script, made from the store's own tables.
#include <string>

#include <nlohmann/json.hpp>

namespace pexlor::tools {

// Each setting the store keeps to a list of words, by its "section.key",
// with its words in the store's order (the default first).
nlohmann::json setting_words_json();
// A plain script that defines the frozen `SettingWords` object (that JSON) on
// the global object, and as module.exports under Node.
std::string setting_words_script();

}  // namespace pexlor::tools
