#include "desktop/shell/shell_ports.hpp"

namespace pexlor::desktop {
namespace {

class SteadyClock final : public MonotonicClock {
public:
    Instant now() override { return std::chrono::steady_clock::now(); }
};

class IdlePointer final : public PointerPort {
public:
    bool custom_cursor_active() override { return false; }
    // Applying reports an error instead of pretending success, while restoring below succeeds with
    // false: there is no replaced pointer to put back.
    std::expected<void, std::string> apply_custom_cursor(const system::CursorPayload&) override {
        return std::unexpected(std::string("the pointer service is not part of this build"));
    }
    std::expected<bool, std::string> restore_system_cursor() override { return false; }
    system::CursorMetrics read_cursor_metrics() override { return {}; }
};

// Forwards each call unchanged and holds the service by reference only, so the service must
// outlive every shared pointer to this adapter.
class ServicePointer final : public PointerPort {
public:
    explicit ServicePointer(system::CursorService& service) : service_(service) {}
    bool custom_cursor_active() override { return service_.custom_cursor_active(); }
    std::expected<void, std::string> apply_custom_cursor(const system::CursorPayload& payload) override {
        return service_.apply_custom_cursor(payload);
    }
    std::expected<bool, std::string> restore_system_cursor() override { return service_.restore_system_cursor(); }
    system::CursorMetrics read_cursor_metrics() override { return service_.read_cursor_metrics(); }

private:
    system::CursorService& service_;
};

class SilentSwitchSounds final : public SwitchSoundPort {
public:
    void spawn_switch_sound(SwitchClip) override {}
};

}  // namespace

std::shared_ptr<MonotonicClock> steady_clock_port() { return std::make_shared<SteadyClock>(); }
std::shared_ptr<PointerPort> idle_pointer() { return std::make_shared<IdlePointer>(); }
std::shared_ptr<PointerPort> cursor_service_pointer(system::CursorService& service) {
    return std::make_shared<ServicePointer>(service);
}
std::shared_ptr<SwitchSoundPort> silent_switch_sounds() { return std::make_shared<SilentSwitchSounds>(); }

}  // namespace pexlor::desktop
