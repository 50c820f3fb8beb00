/*
 * These tests pin down how hotkey text becomes modifier flags plus a virtual-key code, and how a
 * batch of such combinations is registered for a window. The parsing half is a table of texts and
 * expected results. The registration half runs against a fake service that can refuse
 * combinations: successful calls land in a journal, refusals show up as captured log lines, and
 * the returned ids tell which requests took effect. The log capture must exist before the call
 * whose warnings it checks.
 */
#include "overlay/hotkeys/hotkeys.hpp"

#include <gtest/gtest.h>

#include "fake_overlay_platform.hpp"
#include "system/tests/log_capture.hpp"

namespace pexlor::overlay {
namespace hotkeys_test {
namespace {

// The table fixes rules that single rows show only by example. Order is free, so "M+Alt" equals
// Alt+M. Of several keys the last one wins, so "Ctrl+A+B" gives 0x42. Repeated modifiers collapse,
// and empty parts are skipped, so "Ctrl++K" is Ctrl+K. F keys run from 1 to 24, may carry leading
// zeros and need no modifier, while a number too large for an integer is rejected instead of
// wrapping round.
TEST(ParseHotkey, Texts) {
    struct Case {
        const char* text;
        std::optional<ParsedHotkey> want;
    };
    const std::optional<ParsedHotkey> none;
    const Case cases[] = {
        {"Ctrl+Shift+M", ParsedHotkey{kModControl | kModShift, 0x4D}},
        {" ctrl + shift + m ", ParsedHotkey{kModControl | kModShift, 0x4D}},
        {"CONTROL+alt+M", ParsedHotkey{kModControl | kModAlt, 0x4D}},
        {"M+Alt", ParsedHotkey{kModAlt, 0x4D}},
        {"F8", ParsedHotkey{0, 0x77}},
        {"Shift+F8", ParsedHotkey{kModShift, 0x77}},
        // A letter or digit that Ctrl, Alt or Win does not hold back types.
        {"K", none},
        {"7", none},
        {"M+Shift", none},
        {"Win+K", ParsedHotkey{kModWin, 0x4B}},
        {"f08", ParsedHotkey{0, 0x77}},
        {"F1", ParsedHotkey{0, 0x70}},
        {"F24", ParsedHotkey{0, 0x87}},
        {"F25", none},
        {"F0", none},
        {"F", none},
        {"Alt+F", ParsedHotkey{kModAlt, 0x46}},
        {"F99999999999999999999", none},
        {"Alt", none},
        {"Ctrl+1", ParsedHotkey{kModControl, 0x31}},
        {"Ctrl+Space", none},
        {"Ctrl+-", none},
        {"Ctrl+A+B", ParsedHotkey{kModControl, 0x42}},
        {"Shift+A+-", none},
        {"Win+Meta+Super+K", ParsedHotkey{kModWin, 0x4B}},
        {"Ctrl+Ctrl+K", ParsedHotkey{kModControl, 0x4B}},
        {"", none},
        {"+", none},
        {"Ctrl++K", ParsedHotkey{kModControl, 0x4B}},
        // One character is one Unicode scalar, not one byte.
        {"\xC3\xA9+Alt+A", ParsedHotkey{kModAlt, 0x41}},
        {"A+\xC3\xA9", none},
        // Only ASCII letters fold: fullwidth "Ctrl" is a word, not a modifier.
        {"\xEF\xBC\xA3\xEF\xBD\x94\xEF\xBD\x92\xEF\xBD\x8C+A", none},
        // No-break space and ideographic space are trimmed like blanks.
        {"\xC2\xA0" "Alt\xE3\x80\x80+Q", ParsedHotkey{kModAlt, 0x51}},
        // A byte that is not UTF-8 is not a character.
        {"\xFF", none},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_hotkey(c.text), c.want) << '"' << c.text << '"';
}

TEST(RegisterHotkeys, ARefusedCombinationIsLoggedAndTheRestRegisterInOrder) {
    testing::Journal journal;
    testing::FakeHotkeys service(journal);
    // Two of the five requests below match these pairs exactly. Id 2 also contains Ctrl and Shift
    // but is still accepted, because its flags and key differ.
    service.taken_by_others = {{kModControl | kModShift, 0x4D}, {kModWin, 0x09}};
    const HotkeyRegistration wanted[] = {{7, kModAlt, 0x70},
                                         {3, kModControl | kModShift, 0x4D},
                                         {1, 0, 0x41},
                                         {100, kModWin, 0x09},
                                         {2, kModControl | kModAlt | kModShift | kModWin, 0x42}};
    system::testing::LogCapture log("pexlor_overlay::win");
    const auto ids = register_hotkeys(service, 55, wanted);
    // Ids come back in request order, not sorted, with the refused 3 and 100 left out. A refusal
    // does not end the batch.
    EXPECT_EQ(ids, (std::vector<std::int32_t>{7, 1, 2}));
    EXPECT_EQ(log.text(),
              "warning hotkey 3 (vk 0x4d) is already in use by another app\n"
              "warning hotkey 100 (vk 0x09) is already in use by another app\n");
    // Each flag has its own bit, so all four modifiers together read 0xf. Refused requests leave
    // no entry here.
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"register 7 mods 0x1 vk 0x70", "register 1 mods 0x0 vk 0x41",
                                                       "register 2 mods 0xf vk 0x42"}));
    EXPECT_EQ(service.windows, (std::set<WindowHandle>{55}));
}

TEST(RegisterHotkeys, ARefusalForOneOfOurOwnNamesIt) {
    testing::Journal journal;
    testing::FakeHotkeys service(journal);
    // This registration has to succeed first, so that the service already holds Alt+X when id 100
    // asks for it again.
    const HotkeyRegistration held[] = {{1, kModAlt, 0x58, "\"Toggle visibility\" hotkey (Alt+X)"}};
    ASSERT_EQ(register_hotkeys(service, 55, held), (std::vector<std::int32_t>{1}));
    service.taken_by_others = {{kModWin, 0x09}};
    const HotkeyRegistration wanted[] = {{100, kModAlt, 0x58, "bind \"a\" hotkey (Alt+X)"},
                                         {101, kModControl, 0x42, "bind \"b\" hotkey (Ctrl+B)"},
                                         {102, kModControl, 0x42, "bind \"c\" hotkey (Ctrl+B)"},
                                         {103, kModWin, 0x09, "bind \"d\" hotkey (Win+Tab)"}};
    system::testing::LogCapture log("pexlor_overlay::win");
    // A refusal is matched both against the list in held and against what this same call has
    // registered so far. Id 100 therefore names the earlier Alt+X, id 102 names its neighbour 101,
    // and id 103, found in neither, is put down to another app.
    EXPECT_EQ(register_hotkeys(service, 55, wanted, held), (std::vector<std::int32_t>{101}));
    EXPECT_EQ(log.text(),
              "warning hotkey 100 (vk 0x58) is already in use by Pexlor's \"Toggle visibility\" hotkey (Alt+X)\n"
              "warning hotkey 102 (vk 0x42) is already in use by Pexlor's bind \"b\" hotkey (Ctrl+B)\n"
              "warning hotkey 103 (vk 0x09) is already in use by another app\n");
}

}  // namespace
}  // namespace hotkeys_test
}  // namespace pexlor::overlay
