#include "desktop/app/system_services.hpp"

#include <utility>

namespace pexlor::desktop {

namespace {

class HeldInstanceMutex final : public InstanceGuard {
public:
    explicit HeldInstanceMutex(overlay::InstanceMutex mutex) : mutex_(std::move(mutex)) {}

private:
    overlay::InstanceMutex mutex_;
};

}  // namespace

InstanceStatus startup_instance_status(overlay::InstanceStatus status) {
    if (auto* acquired = std::get_if<overlay::instance_status::Acquired>(&status)) {
        return {InstanceStatus::Kind::acquired, std::make_shared<HeldInstanceMutex>(std::move(acquired->mutex))};
    }
    if (std::holds_alternative<overlay::instance_status::AlreadyRunning>(status)) {
        return {InstanceStatus::Kind::already_running, nullptr};
    }
    return {InstanceStatus::Kind::unavailable, nullptr};
}

}  // namespace pexlor::desktop
