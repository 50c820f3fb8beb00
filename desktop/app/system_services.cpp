/*
 * Turns the system library's single-instance result into the status start-up uses, moving an
 * acquired mutex into a shared guard that keeps it.
 */
#include "desktop/app/system_services.hpp"

#include <utility>

namespace pexlor::desktop {

namespace {

class HeldInstanceMutex final : public InstanceGuard {
public:
    explicit HeldInstanceMutex(system::InstanceMutex mutex) : mutex_(std::move(mutex)) {}

private:
    system::InstanceMutex mutex_;
};

}  // namespace

InstanceStatus startup_instance_status(system::InstanceStatus status) {
    if (auto* acquired = std::get_if<system::instance_status::Acquired>(&status)) {
        return {InstanceStatus::Kind::acquired, std::make_shared<HeldInstanceMutex>(std::move(acquired->mutex))};
    }
    if (std::holds_alternative<system::instance_status::AlreadyRunning>(status)) {
        return {InstanceStatus::Kind::already_running, nullptr};
    }
    // Whatever is neither acquired nor already running counts as unavailable, and carries no
    // guard.
    return {InstanceStatus::Kind::unavailable, nullptr};
}

}  // namespace pexlor::desktop
