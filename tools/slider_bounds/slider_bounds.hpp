#pragma once
// The bounds each slider of the settings window must offer, from the
// settings' bounds table.
#include <string>

#include <nlohmann/json.hpp>

namespace pexlor::tools {

// One object per slider that moves a setting, in page order: `slider` (the
// input's id), `key` (the setting's row), and `min`, `max` and `step` as the
// window shows them. Throws when a slider's setting has no row or no step.
nlohmann::json slider_bounds_json();
std::string slider_bounds_text();

}  // namespace pexlor::tools
