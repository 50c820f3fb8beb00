/*
 * Feeds parse_host_port a table of texts: whitespace around the number is accepted, but the number
 * must be plain decimal from 1024 to 65535, otherwise the result is empty.
 */
#include "desktop/app/host_port_file.hpp"

#include <gtest/gtest.h>

namespace pexlor::desktop {
namespace {

TEST(HostPortFile, ReadsOnlyAPortOfItsOwn) {
    const struct {
        std::string_view text;
        std::optional<unsigned> port;
    } cases[] = {
        {"49152", 49152u},    {" 49152\r\n", 49152u}, {"65535", 65535u}, {"1024", 1024u},
        {"1023", std::nullopt}, {"65536", std::nullopt}, {"", std::nullopt}, {"4915 2", std::nullopt},
        {"-1", std::nullopt},   {"0x10000", std::nullopt}, {"49152x", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_host_port(c.text), c.port) << c.text;
}

}  // namespace
}  // namespace pexlor::desktop
