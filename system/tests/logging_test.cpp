/*
 * Checks how a filter string becomes a level for each log target, how colour words are read, and
 * that loggers are shared by target. The first two tests only parse text. The last one changes the
 * set-up of the whole process and has to put it back.
 */
#include "system/log/logging.hpp"

#include <gtest/gtest.h>

namespace pexlor::log {
namespace logging_test {
namespace {

using spdlog::level::level_enum;

TEST(LogFilter, LevelsPerTarget) {
    struct Case { const char* filter; const char* target; level_enum level; };
    // Where two rules match pexlor_overlay::fps, the more specific one gives off, while
    // pexlor_overlay::win keeps debug. A bare target name opens it to trace, blanks round names
    // are dropped, and words that are no level leave the default, info.
    const Case cases[] = {
        {"", "pexlor_desktop::main", spdlog::level::info},
        {"debug", "pexlor_desktop::main", spdlog::level::debug},
        {"WARN", "pexlor_overlay::fps", spdlog::level::warn},
        {"error,pexlor_overlay=debug", "pexlor_overlay::fps", spdlog::level::debug},
        {"error,pexlor_overlay=debug", "pexlor_desktop::shell", spdlog::level::err},
        {"pexlor_overlay=debug,pexlor_overlay::fps=off", "pexlor_overlay::fps", spdlog::level::off},
        {"pexlor_overlay=debug,pexlor_overlay::fps=off", "pexlor_overlay::win", spdlog::level::debug},
        // A prefix matches whole path segments only.
        {"pexlor_over=trace", "pexlor_overlay::fps", spdlog::level::info},
        {" pexlor_desktop , warn ", "pexlor_desktop::main", spdlog::level::trace},
        {"nonsense=loud,verbose", "pexlor_desktop::main", spdlog::level::info},
        {"off", "pexlor_desktop::main", spdlog::level::off},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_log_filter(c.filter).level_for(c.target), c.level) << c.filter << " / " << c.target;
}

TEST(LogStyle, Words) {
    EXPECT_EQ(parse_color_style("always"), ColorStyle::always);
    EXPECT_EQ(parse_color_style("never"), ColorStyle::never);
    EXPECT_EQ(parse_color_style("auto"), ColorStyle::automatic);
    EXPECT_EQ(parse_color_style(""), ColorStyle::automatic);
}

TEST(Logger, SameTargetSameLogger) {
    init_logging(parse_log_filter("warn,pexlor_test=debug"), ColorStyle::never);
    // The logging set-up is the process's: later suites log at the default levels.
    struct Restore {
        // A destructor runs however the test ends, so a failure cannot leave the warn level
        // behind.
        ~Restore() { init_logging(LogFilter{}, ColorStyle::automatic); }
    } restore;
    const auto a = logger("pexlor_test::one");
    // Compares pointers, not settings. LogCapture depends on this, as it adds its sink to the
    // logger it looks up by target.
    EXPECT_EQ(a, logger("pexlor_test::one"));
    EXPECT_EQ(a->level(), spdlog::level::debug);
    EXPECT_EQ(logger("pexlor_other::x")->level(), spdlog::level::warn);
}

}  // namespace
}  // namespace logging_test
}  // namespace pexlor::log
