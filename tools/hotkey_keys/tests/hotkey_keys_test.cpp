// The committed keys script must be what the hotkey parser registers today,
// and a parser whose answers the table cannot say must stop the writer.
#include "tools/hotkey_keys/hotkey_keys.hpp"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "tools/fixture_writer/committed_fixture.hpp"

namespace pexlor::tools {
namespace hotkey_keys_test {
namespace {

TEST(HotkeyKeys, CommittedScriptIsUpToDateWithTheParser) {
    EXPECT_TRUE(committed_fixture_is(PEXLOR_HOTKEY_KEYS_FILE, hotkey_keys_script(), "update_hotkey_keys"));
}

// The parser as it is, but for one text answered otherwise.
HotkeyParser except(std::string text, std::optional<overlay::ParsedHotkey> answer) {
    // The closure owns its copy of the text, as it outlives the call that made it.
    return [text = std::move(text), answer](std::string_view asked) {
        return asked == text ? answer : overlay::parse_hotkey(asked);
    };
}

TEST(HotkeyKeys, ParserAnswersTheTableCannotSayStopTheWriter) {
    const overlay::ParsedHotkey space{overlay::kModControl, 0x20};
    const struct {
        const char* what;
        HotkeyParser parse;
    } cases[] = {
        {"a key registered under one set of modifiers only", except("Ctrl+Space", space)},
        {"a typing key that Shift alone lets register", except("Shift+K", overlay::ParsedHotkey{overlay::kModShift, 0x4B})},
        {"a typing key that Alt does not let register", except("Alt+K", std::nullopt)},
        {"a modifier word read as another", except("Alt+F7", overlay::ParsedHotkey{overlay::kModWin, 0x76})},
        {"one key name read as two keys", except("Ctrl+F7", overlay::ParsedHotkey{overlay::kModControl, 0x77})},
    };
    for (const auto& c : cases) EXPECT_THROW(hotkey_keys_json(c.parse), std::runtime_error) << c.what;
}

TEST(HotkeyKeys, AKeyThatRegistersEverywhereJoinsTheTableAsNotTyping) {
    const HotkeyParser with_space = [](std::string_view text) -> std::optional<overlay::ParsedHotkey> {
        const std::string_view name = "Space";
        if (text.size() < name.size() || text.substr(text.size() - name.size()) != name)
            return overlay::parse_hotkey(text);
        // Space borrows F1's answers: "Ctrl+Space" is parsed as "Ctrl+F1". The key is then
        // replaced by 0x20, so every set reports the same code.
        auto parsed = overlay::parse_hotkey(std::string(text.substr(0, text.size() - name.size())) + "F1");
        if (parsed) parsed->key = 0x20;
        return parsed;
    };
    const auto table = hotkey_keys_json(with_space);
    EXPECT_EQ(table["keys"][" "], (nlohmann::json{{"name", "Space"}, {"typing", false}}));
    // The real parser leaves Space out, which shows that the entry above came from the substitute.
    EXPECT_FALSE(hotkey_keys_json()["keys"].contains(" "));
}

}  // namespace
}  // namespace hotkey_keys_test
}  // namespace pexlor::tools
