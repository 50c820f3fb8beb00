#pragma once
// Logging for the program: one spdlog logger per target ("pexlor_desktop::main",
// "pexlor_overlay::fps", ...). PEXLOR_LOG filters ("debug", or
// "info,pexlor_overlay=debug"); PEXLOR_LOG_STYLE sets colour (auto, always, never).
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <spdlog/spdlog.h>

namespace pexlor::log {

enum class ColorStyle { automatic, always, never };

struct LogFilter {
    spdlog::level::level_enum default_level = spdlog::level::info;
    // Target prefixes with their levels, in the order given; the longest match wins.
    std::vector<std::pair<std::string, spdlog::level::level_enum>> targets;

    spdlog::level::level_enum level_for(std::string_view target) const;
};

// Unknown words are ignored, so a typo never silences the log.
LogFilter parse_log_filter(std::string_view text);
ColorStyle parse_color_style(std::string_view text);

// Configures logging from PEXLOR_LOG and PEXLOR_LOG_STYLE. Call once, first.
void init_logging_from_environment();
void init_logging(LogFilter filter, ColorStyle style);

// The logger named after `target`, created on first use. Never throws.
std::shared_ptr<spdlog::logger> logger(std::string_view target);

}  // namespace pexlor::log
