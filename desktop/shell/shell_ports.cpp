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
};

class SilentSwitchSounds final : public SwitchSoundPort {
public:
    void spawn_switch_sound(SwitchClip) override {}
};

}  // namespace

std::shared_ptr<MonotonicClock> steady_clock_port() { return std::make_shared<SteadyClock>(); }
std::shared_ptr<PointerPort> idle_pointer() { return std::make_shared<IdlePointer>(); }
std::shared_ptr<SwitchSoundPort> silent_switch_sounds() { return std::make_shared<SilentSwitchSounds>(); }

}  // namespace pexlor::desktop
