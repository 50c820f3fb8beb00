/*
 * Checks how startup_instance_status turns an attempt to become the single instance into a kind
 * and a shared guard. The fake ports choose the outcome by two flags and note the handles that are
 * closed, which makes the moment of release visible. A guard exists just for the acquired outcome,
 * and the mutex stays held while a copy of it lives.
 */
#include "desktop/app/system_services.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace pexlor::desktop {
namespace system_services_test {
namespace {

class CountingPorts final : public system::InstancePorts {
public:
    std::expected<system::CreatedMutex, std::string> create_mutex(std::u16string_view) override {
        // Checked first, so unavailable wins if both flags are set. The 7 below is an arbitrary
        // handle that the tests look for in closed.
        if (unavailable) return std::unexpected("denied");
        return system::CreatedMutex{7, already_exists};
    }
    void close_handle(system::SystemHandle handle) override { closed.push_back(handle); }
    system::SystemHandle find_window(std::u16string_view) override { return 0; }
    std::uint32_t register_message(std::u16string_view) override { return 0; }
    bool post_message(system::SystemHandle, std::uint32_t) override { return false; }

    bool already_exists = false;
    bool unavailable = false;
    std::vector<system::SystemHandle> closed;
};

TEST(StartupInstanceStatus, GuardHoldsTheMutexUntilTheLastHolderLetsGo) {
    auto ports = std::make_shared<CountingPorts>();
    auto status = startup_instance_status(system::acquire_single_instance_with(ports));
    ASSERT_EQ(status.kind, InstanceStatus::Kind::acquired);
    ASSERT_TRUE(status.guard);
    auto second_holder = status.guard;
    status.guard.reset();
    // One of two holders has let go, so nothing may be closed yet. The second reset closes handle
    // 7, exactly once.
    EXPECT_TRUE(ports->closed.empty());
    second_holder.reset();
    EXPECT_EQ(ports->closed, std::vector<system::SystemHandle>{7});
}

TEST(StartupInstanceStatus, OtherOutcomesCarryNoGuard) {
    auto running = std::make_shared<CountingPorts>();
    running->already_exists = true;
    const auto second = startup_instance_status(system::acquire_single_instance_with(running));
    EXPECT_EQ(second.kind, InstanceStatus::Kind::already_running);
    EXPECT_FALSE(second.guard);
    auto denied = std::make_shared<CountingPorts>();
    denied->unavailable = true;
    const auto unavailable = startup_instance_status(system::acquire_single_instance_with(denied));
    EXPECT_EQ(unavailable.kind, InstanceStatus::Kind::unavailable);
    EXPECT_FALSE(unavailable.guard);
}

}  // namespace
}  // namespace system_services_test
}  // namespace pexlor::desktop
