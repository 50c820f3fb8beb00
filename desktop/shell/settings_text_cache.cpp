#include "desktop/shell/settings_text_cache.hpp"

#include "core/store/settings_value.hpp"

namespace pexlor::desktop {

std::shared_ptr<const std::string> SettingsTextCache::text_for(const core::Settings& settings) {
    if (!text_ || settings_ != settings) {
        // As the host writes a JSON answer: a text that is not UTF-8 is replaced, never thrown.
        text_ = std::make_shared<const std::string>(core::settings_to_json_value(settings).dump(
            -1, ' ', false, nlohmann::json::error_handler_t::replace));
        settings_ = settings;
    }
    return text_;
}

}  // namespace pexlor::desktop
