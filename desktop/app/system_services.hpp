#pragma once
// The overlay library's tray, single-instance mutex and Run-key service in
// the shapes start-up and the commands hold them.
#include <expected>
#include <memory>
#include <string>

#include "desktop/app/startup_services.hpp"
#include "system/instance/instance.hpp"
#include "system/tray/tray_handle.hpp"

namespace pexlor::desktop {

// The running tray thread; `shutdown` removes the icon and joins it once.
class TrayThreadService final : public TrayService {
public:
    explicit TrayThreadService(system::TrayHandle handle) : handle_(std::move(handle)) {}
    void set_checks(TrayChecks checks) override { handle_.set_checks(checks); }
    std::optional<TrayAction> try_action() override { return handle_.try_action(); }
    void set_icon(const WindowIcon& icon) override { handle_.set_icon(icon.rgba, icon.width, icon.height); }
    void shutdown() { handle_.shutdown(); }

private:
    system::TrayHandle handle_;
};

// Acquired keeps the mutex for as long as start-up holds the guard.
InstanceStatus startup_instance_status(system::InstanceStatus status);

}  // namespace pexlor::desktop
