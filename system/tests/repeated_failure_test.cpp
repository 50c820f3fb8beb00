/*
 * Runs rows of steps through RepeatedFailure and compares the answer of record() at each step, and
 * failing() after the last one. Failures go in as std::expected<int, std::string> and successes as
 * std::expected<void, std::string>, so one object has to accept results of different value types.
 */
#include "system/log/repeated_failure.hpp"

#include <expected>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace pexlor::log {
namespace repeated_failure_test {
namespace {

// Each step is a failure with its text, a success ("ok") or a clear
// ("clear"); `told` is what each step says is worth a message.
TEST(RepeatedFailure, TellsAFailureOnceUntilItChangesOrClears) {
    struct Case {
        const char* what;
        std::vector<std::string> steps;
        std::vector<bool> told;
        bool failing_after;
    };
    const Case cases[] = {
        {"a failure repeated", {"x", "x", "x"}, {true, false, false}, true},
        {"another failure, then the first again", {"x", "y", "y", "x"}, {true, true, false, true}, true},
        {"a success between the same failure", {"x", "ok", "x", "x"}, {true, false, true, false}, true},
        {"a clear between the same failure", {"x", "clear", "x"}, {true, false, true}, true},
        {"successes alone", {"ok", "ok"}, {false, false}, false},
        {"a failure that went right", {"x", "ok"}, {true, false}, false},
        {"an empty text is a failure too", {"", "", "ok", ""}, {true, false, false, true}, true},
    };
    for (const Case& c : cases) {
        // A new object for each row, so a text remembered from one row cannot silence the first
        // failure of the next.
        RepeatedFailure<> failure;
        std::vector<bool> told;
        for (const std::string& step : c.steps) {
            if (step == "clear") {
                failure.clear();
                // clear() yields no answer to compare; the false keeps `told` as long as the list
                // of steps, as the comparison of the vectors needs.
                told.push_back(false);
            } else if (step == "ok") {
                told.push_back(failure.record(std::expected<void, std::string>{}));
            } else {
                told.push_back(failure.record(std::expected<int, std::string>(std::unexpect, step)));
            }
        }
        EXPECT_EQ(told, c.told) << c.what;
        EXPECT_EQ(failure.failing(), c.failing_after) << c.what;
    }
}

}  // namespace
}  // namespace repeated_failure_test
}  // namespace pexlor::log
