/*
 * Feeds single events to count_present_event and checks which of the three counters moves. The
 * provider and the event id decide the counter together, and the process id must match the target
 * unless the target is 0, which accepts the events of the processes tried here.
 */
#include "overlay/metrics/present_counters.hpp"

#include <gtest/gtest.h>

namespace pexlor::overlay {
namespace present_counters_test {
namespace {

TEST(PresentCounters, EachProviderAndIdFeedsItsCountForTheTarget) {
    // Sent with id 42, which does count under DXGI, so the zero must come from comparing the GUID.
    const ProviderGuid other{0xCA11C036, 0x0102, 0x4A2D, {0xA6, 0xAD, 0xF0, 0x3C, 0xFE, 0xD5, 0xD3, 0xC8}};
    const struct {
        const char* name;
        ProviderGuid provider;
        std::uint16_t id;
        std::uint32_t target, pid;
        std::uint64_t presents, dxgk215, dxgk171;
    } cases[] = {
        {"DXGI 42", kDxgiProvider, 42, 0, 7, 1, 0, 0},
        {"DXGI 55", kDxgiProvider, 55, 4242, 4242, 1, 0, 0},
        {"DXGI 43", kDxgiProvider, 43, 0, 7, 0, 0, 0},
        {"D3D9 1", kD3d9Provider, 1, 0, 7, 1, 0, 0},
        {"D3D9 42", kD3d9Provider, 42, 0, 7, 0, 0, 0},
        {"DxgKrnl 215", kDxgKrnlProvider, 215, 0, 7, 0, 1, 0},
        {"DxgKrnl 171", kDxgKrnlProvider, 171, 0, 7, 0, 0, 1},
        {"DxgKrnl 42", kDxgKrnlProvider, 42, 0, 7, 0, 0, 0},
        {"a GUID one byte off", other, 42, 0, 7, 0, 0, 0},
        {"another process", kDxgiProvider, 42, 4242, 1000, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Fresh counters for each case, so the expected numbers are 0 or 1 and do not add up.
        PresentCounters counters;
        counters.target_pid = c.target;
        count_present_event(counters, c.provider, c.id, c.pid);
        EXPECT_EQ(counters.presents, c.presents) << c.name;
        EXPECT_EQ(counters.dxgk215, c.dxgk215) << c.name;
        EXPECT_EQ(counters.dxgk171, c.dxgk171) << c.name;
    }
}

}  // namespace
}  // namespace present_counters_test
}  // namespace pexlor::overlay
