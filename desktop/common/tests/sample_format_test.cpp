/*
 * Checks how stored samples become floats: first a table of byte patterns with the float each must
 * give, then block decodes where input and output differ in length. Results are compared exactly,
 * which suits the integer kinds because their values are divided by powers of two.
 */
#include "desktop/common/sample_format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace pexlor::desktop {
namespace sample_format_test {
namespace {

// Copies the value's own memory, so the bytes come out in the machine's order; they match the
// little-endian format only on a little-endian machine.
template <typename T>
std::vector<std::uint8_t> bytes_of(T value) {
    std::vector<std::uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

TEST(SampleFormat, DecodesOneSampleOfEachKind) {
    struct Case {
        SampleKind kind;
        std::vector<std::uint8_t> bytes;
        float want;
    };
    // For example, I16 bytes 00 40 are 0x4000 = 16384, and 16384 / 32768 = 0.5. U8 is centred on
    // 0x80, so 0xFF gives (255 - 128) / 128.
    const Case cases[] = {
        {SampleKind::U8, {0x00}, -1.0f},
        {SampleKind::U8, {0x80}, 0.0f},
        {SampleKind::U8, {0xFF}, 127.0f / 128.0f},
        {SampleKind::I16, {0x00, 0x80}, -1.0f},
        {SampleKind::I16, {0xFF, 0x7F}, 32767.0f / 32768.0f},
        {SampleKind::I16, {0x00, 0x40}, 0.5f},
        {SampleKind::I24, {0x00, 0x00, 0x80}, -1.0f},
        {SampleKind::I24, {0xFF, 0xFF, 0x7F}, 8388607.0f / 8388608.0f},
        {SampleKind::I24, {0xFF, 0xFF, 0xFF}, -1.0f / 8388608.0f},
        // The low byte is padding, whatever it holds.
        {SampleKind::I24In32, {0xAA, 0x00, 0x00, 0x80}, -1.0f},
        {SampleKind::I24In32, {0xFF, 0x00, 0x00, 0x40}, 0.5f},
        {SampleKind::I32, {0x00, 0x00, 0x00, 0x80}, -1.0f},
        {SampleKind::I32, {0x00, 0x00, 0x00, 0x40}, 0.5f},
        // Rounded once: the nearest float to 2147483647 / 2^31 is 1.
        {SampleKind::I32, {0xFF, 0xFF, 0xFF, 0x7F}, 1.0f},
        {SampleKind::F32, bytes_of(-0.25f), -0.25f},
        {SampleKind::F64, bytes_of(0.75), 0.75f},
        {SampleKind::F64, bytes_of(1.0 / 3.0), static_cast<float>(1.0 / 3.0)},
    };
    for (const Case& c : cases) {
        // Stops the test on a wrong size, since decode_sample needs at least one whole sample.
        ASSERT_EQ(c.bytes.size(), sample_bytes(c.kind)) << static_cast<int>(c.kind);
        EXPECT_EQ(decode_sample(c.kind, c.bytes), c.want) << static_cast<int>(c.kind) << " " << int(c.bytes[0]);
    }
    // NaN compares unequal even to itself, so it cannot be a row of the table above.
    EXPECT_TRUE(std::isnan(decode_sample(SampleKind::F32, bytes_of(std::numeric_limits<float>::quiet_NaN()))));
}

TEST(SampleFormat, DecodesOnlyWholeSamplesThatFit) {
    // Three 16-bit samples and half of a fourth.
    const std::vector<std::uint8_t> in{0x00, 0x40, 0x00, 0xC0, 0x00, 0x20, 0x00};
    // No sample decodes to 9, so a slot that still holds it was not written.
    std::vector<float> out(5, 9.0f);
    decode_samples(SampleKind::I16, in, out);
    EXPECT_EQ(out, (std::vector<float>{0.5f, -0.5f, 0.25f, 9.0f, 9.0f}));

    // Now the output is the limit: two slots take two of the three whole samples.
    std::vector<float> short_out(2, 9.0f);
    decode_samples(SampleKind::I16, in, short_out);
    EXPECT_EQ(short_out, (std::vector<float>{0.5f, -0.5f}));
}

}  // namespace
}  // namespace sample_format_test
}  // namespace pexlor::desktop
