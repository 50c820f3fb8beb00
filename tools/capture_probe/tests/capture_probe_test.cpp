// The real WASAPI backend for a second, whatever the system answers: the
// status is either a running capture or a failure with its text, and the
// stop returns.
#include "tools/capture_probe/capture_probe.hpp"

#include <gtest/gtest.h>

namespace pexlor::tools {
namespace capture_probe_test {
namespace {

TEST(CaptureProbe, TheRealBackendGivesAConsistentStatusAndStops) {
    const auto probe = run_capture_probe(std::chrono::milliseconds(1000));
    ASSERT_TRUE(probe) << probe.error();
    const auto& status = probe->status;
    if (status.running) {
        EXPECT_EQ(status.error, std::nullopt);
        EXPECT_GT(status.sampleRate, 0u);
        EXPECT_GT(status.channels, 0u);
    } else {
        ASSERT_TRUE(status.error.has_value());
        EXPECT_FALSE(status.error->empty());
    }
    // Stopped: nothing runs any more and the error, if any, is kept.
    EXPECT_FALSE(probe->stopped.running);
    EXPECT_EQ(probe->stopped.error, status.error);
    EXPECT_FALSE(probe->latest.running);
    std::printf("status %s frames=%llu stop_ms=%lld\n",
                desktop::audio_status_json(status, {}).dump().c_str(),
                static_cast<unsigned long long>(probe->frames), static_cast<long long>(probe->stop_time.count()));
}

}  // namespace
}  // namespace capture_probe_test
}  // namespace pexlor::tools
