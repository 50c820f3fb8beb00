#pragma once
// The settings as the compact JSON text of settings_to_json_value, kept with
// the settings it was made from: a slider step's snapshot and its answer
// carry the same settings, encoded once between them.
#include <memory>
#include <optional>
#include <string>

#include "core/store/settings.hpp"

namespace pexlor::desktop {

class SettingsTextCache {
public:
    // settings_to_json_value(settings) as text, made afresh only when the
    // settings differ from the ones of the kept text. Never changed once
    // shared.
    std::shared_ptr<const std::string> text_for(const core::Settings& settings);

private:
    std::optional<core::Settings> settings_;
    std::shared_ptr<const std::string> text_;
};

}  // namespace pexlor::desktop
