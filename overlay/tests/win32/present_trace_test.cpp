// The trace session's properties block and the DxgKrnl filter, byte by byte
// in the documented x64 layout. The session itself is real Windows only:
// under Wine it starts and then delivers nothing.
#include <gtest/gtest.h>

#include <cstring>

#include "overlay/metrics/win32/present_monitor.hpp"

namespace pexlor::overlay::win32 {
namespace present_trace_test {
namespace {

// The tests compare the built blocks with fixed offsets and values instead of reading them back
// through the Windows structures, so a wrong field position shows up as well as a wrong value.
// This helper copies four bytes out with memcpy, which works at any offset without alignment or
// aliasing trouble. It does not check the range, so the caller keeps offset + 4 within the block.
std::uint32_t word_at(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    std::uint32_t value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

TEST(PresentTrace, PropertiesBlockHoldsTheRealTimeSessionAndItsName) {
    const auto block = present_trace_properties(kPresentTraceName);
    // The block comes in 8-byte units, so its element count times eight is the size in bytes.
    std::vector<std::uint8_t> bytes(block.size() * 8);
    std::memcpy(bytes.data(), block.data(), bytes.size());
    ASSERT_EQ(bytes.size(), 160u) << "120 + 2 x 19 bytes, in whole 8-byte units";
    const struct {
        std::size_t offset;
        std::uint32_t value;
        const char* field;
    } fields[] = {
        {0, 158, "Wnode.BufferSize"},   {40, 1, "Wnode.ClientContext"}, {44, 0x00020000, "Wnode.Flags"},
        {48, 8, "BufferSize"},          {52, 2, "MinimumBuffers"},      {56, 8, "MaximumBuffers"},
        {64, 0x100, "LogFileMode"},     {68, 1, "FlushTimer"},          {112, 0, "LogFileNameOffset"},
        {116, 120, "LoggerNameOffset"},
    };
    // Marks the bytes that have an expected value. Those left unmarked in the first 120 must be
    // zero, so a value written to an unlisted field fails too.
    std::vector<bool> checked(bytes.size(), false);
    for (const auto& f : fields) {
        EXPECT_EQ(word_at(bytes, f.offset), f.value) << f.field;
        for (std::size_t i = 0; i < 4; ++i) checked[f.offset + i] = true;
    }
    const std::wstring name(kPresentTraceName);
    // The extra character takes in the terminator: 18 characters and a zero make 19 x 2 = 38
    // bytes, from 120 up to 158. The last two of the 160 bytes are padding.
    EXPECT_EQ(std::memcmp(bytes.data() + 120, name.c_str(), (name.size() + 1) * 2), 0);
    for (std::size_t i = 120; i < bytes.size(); ++i) checked[i] = true;
    for (std::size_t i = 0; i < 120; ++i)
        if (!checked[i]) {
            EXPECT_EQ(bytes[i], 0) << "byte " << i;
        }
    EXPECT_EQ(bytes[120 + name.size() * 2], 0);
    EXPECT_EQ(bytes[121 + name.size() * 2], 0);
}

TEST(PresentTrace, DxgKrnlFilterLetsInOnly171And215) {
    EXPECT_EQ(dxgkrnl_event_filter(), (std::vector<std::uint8_t>{1, 0, 2, 0, 171, 0, 215, 0}));
}

}  // namespace
}  // namespace present_trace_test
}  // namespace pexlor::overlay::win32
