/*
 * Replays short runs of keyboard-hook events against the held-key mask and checks the bits left at
 * the end. Each event first becomes a change through held_key_change, which is given the hook
 * code, message and key but not the mask, and apply_held_key_change then writes that change into
 * the atomic mask. The order of events matters, as a release undoes an earlier press, while the
 * cases share nothing: each starts from its own mask.
 */
#include "overlay/ring/ring_keys.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace pexlor::overlay {
namespace ring_keys_test {
namespace {

struct KeyEvent {
    int code;
    std::uint32_t message;
    std::uint32_t key;
};

constexpr std::uint32_t kW = 0x57, kA = 0x41, kS = 0x53, kD = 0x44;
constexpr std::uint32_t kLeft = 0x25, kUp = 0x26, kRight = 0x27, kDown = 0x28;

KeyEvent down(std::uint32_t key) { return {0, kWmKeyDown, key}; }
KeyEvent up(std::uint32_t key) { return {0, kWmKeyUp, key}; }

TEST(HeldKeys, EventSequencesAndTheMaskTheyLeave) {
    struct Case {
        const char* name;
        std::uint32_t before;
        std::vector<KeyEvent> events;
        std::uint32_t after;
    };
    // In the case that presses all eight keys, ending at 0xFF shows that no two of them share a
    // bit.
    const Case cases[] = {
        {"W and D held, W released: D still held", 0, {down(kW), down(kD), up(kW)}, kHeldD},
        {"then D released too", 0, {down(kW), down(kD), up(kW), up(kD)}, 0},
        {"Alt with W comes as a system key", 0, {{0, kWmSysKeyDown, kW}}, kHeldW},
        {"and its system key-up releases it", kHeldW, {{0, kWmSysKeyUp, kW}}, 0},
        {"key-up without a key-down", kHeldA, {up(kS)}, kHeldA},
        {"negative hook code", 0, {{-1, kWmKeyDown, kW}}, 0},
        {"negative hook code on release", kHeldW, {{-1, kWmKeyUp, kW}}, kHeldW},
        {"repeated key-downs hold once", 0, {down(kA), down(kA), down(kA), up(kA)}, 0},
        {"each key its bit", 0,
         {down(kW), down(kA), down(kS), down(kD), down(kUp), down(kDown), down(kLeft), down(kRight)}, 0xFF},
        // Neighbours of the table, inside and just outside its range, and far away.
        {"other keys", 0,
         {down(0x24), down(0x29), down(0x42), down(0x56), down(0x58), down(0x77), down(0xA4), down(0xFFFFFFFF),
          down(0)},
         0},
        {"other keys do not release", kHeldW | kHeldLeft, {up(0x58), up(0x24), up(0x45)}, kHeldW | kHeldLeft},
        {"other messages", 0, {{0, 0x0102, kW}, {0, 0x0106, kW}, {0, 0x0000, kW}, {0, 0x0103, kW}}, 0},
    };
    for (const auto& c : cases) {
        // The mask is built anew, so the second case has to replay the whole run before it adds
        // the release of D.
        std::atomic<std::uint32_t> mask{c.before};
        for (const auto& e : c.events) apply_held_key_change(mask, held_key_change(e.code, e.message, e.key));
        EXPECT_EQ(mask.load(), c.after) << c.name;
    }
}

}  // namespace
}  // namespace ring_keys_test
}  // namespace pexlor::overlay
