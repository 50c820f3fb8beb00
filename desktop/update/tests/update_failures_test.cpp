/*
 * Pins the exact text that update_failure builds from a failed step, the system's message and an
 * error code. One table is compared as whole strings, so wording and punctuation count. A known
 * code wins over the system's message, as with 0x80072EE2. The system's text loses its line end
 * before it is used. With no reason at all, the code follows the colon without brackets.
 */
#include "desktop/update/update_failures.hpp"

#include <gtest/gtest.h>

namespace pexlor::desktop {
namespace update_failures_test {
namespace {

// The reason: ours for the codes users meet, else the system's message, else
// none; the code ends every text.
TEST(UpdateFailure, ASentenceThenTheReasonThenTheCode) {
    const struct {
        UpdateStep step;
        const char* system_message;
        std::uint32_t code;
        const char* text;
    } cases[] = {
        {UpdateStep::receive_data, "", 0x8007274C,
         "the connection to the update server broke off: the connection timed out (0x8007274C)"},
        {UpdateStep::receive_data, "The operation timed out\r\n", 0x80072EE2,
         "the connection to the update server broke off: the connection timed out (0x80072EE2)"},
        {UpdateStep::reach_server, "", 0x80072EE7, "the update server could not be reached: the server's name was not found (0x80072EE7)"},
        {UpdateStep::write_installer, "Access is denied.\r\n", 0x80070005,
         "the installer could not be saved in the temporary folder: Access is denied. (0x80070005)"},
        {UpdateStep::await_answer, "", 0x80072F78, "the update server did not answer: 0x80072F78"},
    };
    for (const auto& c : cases) EXPECT_EQ(update_failure(c.step, c.system_message, c.code), c.text);
}

}  // namespace
}  // namespace update_failures_test
}  // namespace pexlor::desktop
