#pragma once
// The held-movement-keys mask behind the dynamic ring. The keyboard hook runs
// for every keystroke of the desktop, so its update is a range test, a table
// look-up and one atomic operation: nothing allocates, logs or blocks.
#include <array>
#include <atomic>
#include <cstdint>

namespace pexlor::overlay {

// Keyboard messages as the low-level hook receives them.
inline constexpr std::uint32_t kWmKeyDown = 0x0100;
inline constexpr std::uint32_t kWmKeyUp = 0x0101;
inline constexpr std::uint32_t kWmSysKeyDown = 0x0104;
inline constexpr std::uint32_t kWmSysKeyUp = 0x0105;

// W A S D, then the arrows, one bit each from 0x01.
inline constexpr std::uint32_t kHeldW = 0x01, kHeldA = 0x02, kHeldS = 0x04, kHeldD = 0x08;
inline constexpr std::uint32_t kHeldUp = 0x10, kHeldDown = 0x20, kHeldLeft = 0x40, kHeldRight = 0x80;

namespace ring_keys_detail {
inline constexpr std::uint32_t kFirstKey = 0x25;  // VK_LEFT
inline constexpr std::uint32_t kLastKey = 0x57;   // 'W'
inline constexpr auto kBits = [] {
    std::array<std::uint8_t, kLastKey - kFirstKey + 1> bits{};
    bits[0x57 - kFirstKey] = kHeldW;
    bits[0x41 - kFirstKey] = kHeldA;
    bits[0x53 - kFirstKey] = kHeldS;
    bits[0x44 - kFirstKey] = kHeldD;
    bits[0x26 - kFirstKey] = kHeldUp;
    bits[0x28 - kFirstKey] = kHeldDown;
    bits[0x25 - kFirstKey] = kHeldLeft;
    bits[0x27 - kFirstKey] = kHeldRight;
    return bits;
}();
}  // namespace ring_keys_detail

// What one keyboard event does to the mask: set `bit`, clear it, or nothing (bit 0).
struct HeldKeyChange {
    std::uint32_t bit = 0;
    bool pressed = false;

    friend bool operator==(const HeldKeyChange&, const HeldKeyChange&) = default;
};

// A negative hook code is the system's own business and changes nothing.
constexpr HeldKeyChange held_key_change(int hook_code, std::uint32_t message, std::uint32_t virtual_key) {
    using namespace ring_keys_detail;
    if (hook_code < 0 || virtual_key < kFirstKey || virtual_key > kLastKey) return {};
    const std::uint32_t bit = kBits[virtual_key - kFirstKey];
    if (message == kWmKeyDown || message == kWmSysKeyDown) return {bit, true};
    if (message == kWmKeyUp || message == kWmSysKeyUp) return {bit, false};
    return {};
}

inline void apply_held_key_change(std::atomic<std::uint32_t>& mask, HeldKeyChange change) {
    if (change.bit == 0) return;
    if (change.pressed)
        mask.fetch_or(change.bit, std::memory_order_acq_rel);
    else
        mask.fetch_and(~change.bit, std::memory_order_acq_rel);
}

}  // namespace pexlor::overlay
