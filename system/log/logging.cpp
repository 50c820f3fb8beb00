/*
 * Hands out named spdlog loggers that share one stderr sink and take their level from a filter
 * parsed out of comma-separated text. Configuration and logger creation run under one mutex around
 * the shared filter and sink. A logger's level is fixed when it is created, so configuration
 * belongs before the first use; without it, loggers are made with the default filter and automatic
 * colour.
 */
#include "system/log/logging.hpp"

#include <cstdlib>
#include <mutex>

#include <spdlog/sinks/stdout_color_sinks.h>

namespace pexlor::log {
namespace {

struct LogState {
    std::mutex mutex;
    LogFilter filter;
    spdlog::sink_ptr sink;
};

LogState& state() {
    // Built on first use, so a logger asked for during static initialisation already finds it.
    static LogState instance;
    return instance;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool parse_level(std::string_view word, spdlog::level::level_enum& level) {
    struct Name { std::string_view word; spdlog::level::level_enum level; };
    static constexpr Name names[] = {
        {"trace", spdlog::level::trace}, {"debug", spdlog::level::debug}, {"info", spdlog::level::info},
        {"warn", spdlog::level::warn},   {"warning", spdlog::level::warn}, {"error", spdlog::level::err},
        {"off", spdlog::level::off},
    };
    for (const auto& name : names) {
        if (name.word.size() != word.size()) continue;
        bool same = true;
        // Lowers only the input's ASCII capitals, as the table is lower case: "WARN" and "Warn"
        // both match "warn".
        for (std::size_t i = 0; i < word.size() && same; ++i)
            same = name.word[i] == (word[i] >= 'A' && word[i] <= 'Z' ? word[i] - 'A' + 'a' : word[i]);
        if (same) {
            level = name.level;
            return true;
        }
    }
    return false;
}

std::string_view environment(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable reads as empty text, which parses to the default filter and automatic
    // colour.
    return value ? std::string_view(value) : std::string_view();
}

}  // namespace

spdlog::level::level_enum LogFilter::level_for(std::string_view target) const {
    std::size_t best_length = 0;
    auto level = default_level;
    for (const auto& [prefix, prefix_level] : targets) {
        // A prefix counts only at a "::" boundary: "pexlor_overlay" covers itself and
        // "pexlor_overlay::fps", but not "pexlor_overlay2".
        const bool matches = target == prefix ||
                             (target.size() > prefix.size() && target.starts_with(prefix) &&
                              target.substr(prefix.size()).starts_with("::"));
        // With >= the later of two equal prefixes wins, so "a=info,a=debug" gives debug for a.
        if (matches && prefix.size() >= best_length) {
            best_length = prefix.size();
            level = prefix_level;
        }
    }
    return level;
}

LogFilter parse_log_filter(std::string_view text) {
    LogFilter filter;
    while (!text.empty()) {
        const auto comma = text.find(',');
        const auto directive = trim(text.substr(0, comma));
        // Cut before the directive is looked at, so each continue still moves on and the loop
        // ends.
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        if (directive.empty()) continue;
        const auto equals = directive.find('=');
        spdlog::level::level_enum level{};
        if (equals == std::string_view::npos) {
            // A lone word is tried as a level first, and the last such word wins. In
            // "info,pexlor_overlay=debug" the first part sets the default and the second adds a
            // target.
            if (parse_level(directive, level)) {
                filter.default_level = level;
            } else {
                // A bare target turns everything on for it.
                filter.targets.emplace_back(std::string(directive), spdlog::level::trace);
            }
        } else if (parse_level(trim(directive.substr(equals + 1)), level)) {
            // Reached only with a known level; "a=loud" is dropped whole and leaves a at the
            // default.
            const auto target = trim(directive.substr(0, equals));
            if (!target.empty()) filter.targets.emplace_back(std::string(target), level);
        }
    }
    return filter;
}

ColorStyle parse_color_style(std::string_view text) {
    text = trim(text);
    if (text == "always") return ColorStyle::always;
    if (text == "never") return ColorStyle::never;
    return ColorStyle::automatic;
}

void init_logging(LogFilter filter, ColorStyle style) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    const auto mode = style == ColorStyle::always  ? spdlog::color_mode::always
                      : style == ColorStyle::never ? spdlog::color_mode::never
                                                   : spdlog::color_mode::automatic;
    try {
        s.sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>(mode);
        s.filter = std::move(filter);
        // Registered loggers keep the old sink and level, so they are dropped and the next
        // logger() call builds new ones. Pointers that callers already hold are not changed.
        spdlog::drop_all();
    } catch (...) {
        // Without a sink, the next logger() call tries to make one with automatic colour.
        s.sink.reset();
    }
}

void init_logging_from_environment() {
    init_logging(parse_log_filter(environment("PEXLOR_LOG")), parse_color_style(environment("PEXLOR_LOG_STYLE")));
}

std::shared_ptr<spdlog::logger> logger(std::string_view target) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    const std::string name(target);
    try {
        // Lookup and registration happen under the same lock, since registering a name twice makes
        // spdlog throw.
        if (auto existing = spdlog::get(name)) return existing;
        if (!s.sink) s.sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
        auto created = std::make_shared<spdlog::logger>(name, s.sink);
        created->set_level(s.filter.level_for(target));
        // The literal Z is true only because the pattern's time type is UTC.
        created->set_pattern("%Y-%m-%dT%H:%M:%S.%eZ %^%-5l%$ %n: %v", spdlog::pattern_time_type::utc);
        spdlog::register_logger(created);
        return created;
    } catch (...) {
        // A logger that drops everything keeps callers simple.
        return std::make_shared<spdlog::logger>(name);
    }
}

}  // namespace pexlor::log
