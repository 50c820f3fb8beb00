/*
 * Checks that served_page_api fills a page script's placeholders with the event list, the close
 * event's name and the window title. Small scripts pin the exact output first; then the script
 * from page_api_script is searched before and after filling.
 */
#include "desktop/host/page_api_text.hpp"

#include <gtest/gtest.h>

#include "desktop/common/page_events.hpp"
#include "desktop/host/asset_table.hpp"

namespace pexlor::desktop {
namespace page_api_text_test {
namespace {

TEST(ServedPageApi, WritesInTheTitleAndTheProgramsEventNames) {
    struct Case {
        const char* label;
        std::string script;
        std::string title;
        std::string served;
    };
    // Quotes in a title must come out escaped, so Pexlor "v1" stays inside its string literal. A
    // title equal to the event placeholder must survive too: filling the list in after the title
    // would turn it into the array.
    const Case cases[] = {
        {"the list, as a JSON array", "const E = __PEXLOR_PROGRAM_EVENTS__;", "T",
         R"(const E = ["state:changed","notice","status:metrics","audio:frame","update:available","update:status","update:progress"];)"},
        {"the close event", R"(const C = "__PEXLOR_CLOSE_WINDOW_EVENT__";)", "T", R"(const C = "pexlor:close-window";)"},
        {"a title is quoted", R"(t = "__PEXLOR_WINDOW_TITLE__";)", "Pexlor \"v1\"", R"(t = "Pexlor \"v1\"";)"},
        {"a title that names a placeholder stays as it is", R"(t = "__PEXLOR_WINDOW_TITLE__";)",
         "__PEXLOR_PROGRAM_EVENTS__", R"(t = "__PEXLOR_PROGRAM_EVENTS__";)"},
        {"a script without placeholders", "let x = 1;", "T", "let x = 1;"},
    };
    for (const auto& c : cases) EXPECT_EQ(served_page_api(c.script, c.title), c.served) << c.label;
}

// The program's own script: every placeholder is there to fill, so none of
// its names is written anywhere but the list.
TEST(ServedPageApi, TheProgramsScriptHoldsEveryPlaceholder) {
    const std::string script(page_api_script());
    const std::string served = served_page_api(script, "Pexlor");
    for (const char* placeholder : {"__PEXLOR_PROGRAM_EVENTS__", "__PEXLOR_CLOSE_WINDOW_EVENT__", "__PEXLOR_WINDOW_TITLE__"}) {
        // Without this check, a placeholder missing from the script would pass the next one
        // unnoticed.
        EXPECT_NE(script.find(placeholder), std::string::npos) << placeholder;
        EXPECT_EQ(served.find(placeholder), std::string::npos) << placeholder;
    }
    for (const auto& event : kProgramEvents)
        for (const char quote : {'\'', '"'}) {
            // The quotes limit the match to a whole literal, so the word notice in running text
            // doesn't count.
            const std::string literal = quote + std::string(event.name) + quote;
            EXPECT_EQ(script.find(literal), std::string::npos) << literal << " is written in the script itself";
        }
}

}  // namespace
}  // namespace page_api_text_test
}  // namespace pexlor::desktop
