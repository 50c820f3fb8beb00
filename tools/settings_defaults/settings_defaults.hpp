#pragma once
// The settings window's defaults script, made from the store's own record.
#include <string>

namespace pexlor::tools {

// A plain script that defines the frozen `SettingsDefaults` object (every
// key of a default `Settings` as the store's JSON value gives it) on the
// global object, and as module.exports under Node.
std::string settings_defaults_script();

}  // namespace pexlor::tools
