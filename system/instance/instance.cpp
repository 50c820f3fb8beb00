/*
 * Decides whether this copy may run by creating a named mutex through the ports, and asks a
 * running copy to show itself by posting to its tray window.
 */
#include "system/instance/instance.hpp"

#include <utility>

#include "system/log/logging.hpp"

namespace pexlor::system {

InstanceMutex::InstanceMutex(std::shared_ptr<InstancePorts> ports, SystemHandle handle)
    : ports_(std::move(ports)), handle_(handle) {}

// The source's handle becomes 0, so its destructor closes nothing and the mutex is closed once.
InstanceMutex::InstanceMutex(InstanceMutex&& other) noexcept
    : ports_(std::move(other.ports_)), handle_(std::exchange(other.handle_, 0)) {}

InstanceMutex::~InstanceMutex() {
    if (handle_ != 0 && ports_) ports_->close_handle(handle_);
}

InstanceStatus acquire_single_instance_with(std::shared_ptr<InstancePorts> ports) {
    auto created = ports->create_mutex(kInstanceMutexName);
    if (!created) {
        log::logger("pexlor_overlay::instance")
            ->warn("single-instance mutex unavailable ({}); allowing this instance", created.error());
        return instance_status::Unavailable{};
    }
    if (created->already_existed) {
        // Even an existing mutex yields a handle; left open here, it would keep the name alive
        // after the other copy ends.
        ports->close_handle(created->handle);
        return instance_status::AlreadyRunning{};
    }
    return instance_status::Acquired{InstanceMutex(std::move(ports), created->handle)};
}

bool activate_running_instance_with(InstancePorts& ports) {
    const auto window = ports.find_window(kTrayWindowClass);
    if (window == 0) return false;
    // 0 is the failure value, so it is never posted.
    const auto message = ports.register_message(kShowWindowMessage);
    if (message == 0) return false;
    return ports.post_message(window, message);
}

}  // namespace pexlor::system
