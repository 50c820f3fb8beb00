#pragma once
// The present-event counts one target process makes, shared between the
// event-trace consumer (which only increments) and the overlay thread.
#include <atomic>
#include <cstdint>

namespace pexlor::overlay {

struct PresentCounters {
    std::atomic<std::uint64_t> presents{0};  // DXGI 42/55 and D3D9 1
    std::atomic<std::uint64_t> dxgk215{0};
    std::atomic<std::uint64_t> dxgk171{0};
    std::atomic<std::uint32_t> target_pid{0};  // 0 counts every process
};

// A provider GUID in the system's layout.
struct ProviderGuid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::uint8_t data4[8] = {};

    friend bool operator==(const ProviderGuid&, const ProviderGuid&) = default;
};

inline constexpr ProviderGuid kDxgiProvider{0xCA11C036, 0x0102, 0x4A2D, {0xA6, 0xAD, 0xF0, 0x3C, 0xFE, 0xD5, 0xD3, 0xC9}};
inline constexpr ProviderGuid kD3d9Provider{0x783ACA0A, 0x790E, 0x4D7F, {0x84, 0x51, 0xAA, 0x85, 0x05, 0x11, 0xC6, 0xB9}};
inline constexpr ProviderGuid kDxgKrnlProvider{0x802EC45A, 0x1E99, 0x4B83, {0x99, 0x20, 0x87, 0xC9, 0x82, 0x77, 0xBA, 0x9D}};

enum class PresentCount : std::uint8_t { none, presents, dxgk215, dxgk171 };

// Which count an event feeds, by provider and event id alone.
PresentCount match_present_event(const ProviderGuid& provider, std::uint16_t event_id);

// The event callback's whole work: no allocation, no lock.
void count_present_event(PresentCounters& counters, const ProviderGuid& provider, std::uint16_t event_id,
                         std::uint32_t process_id);

}  // namespace pexlor::overlay
