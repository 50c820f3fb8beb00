#pragma once
// The one place a Shell is assembled. The program, the tests' fixture, the
// benches and the command harness start from a store and hand over only the
// parts they replace, their fakes among them; every other part is the
// ShellParts default.
#include <memory>
#include <optional>

#include "desktop/shell/shell.hpp"

namespace pexlor::desktop {

class ShellBuilder {
public:
    explicit ShellBuilder(core::Store store);

    // Unless handed over: a channel whose far end is gone, so a send costs
    // only its building and nothing queues up.
    ShellBuilder& overlay(overlay::OverlayHandle handle);
    // Unless handed over: a wake nobody receives, for a Shell with no bridge.
    ShellBuilder& bridge_wake(WakeSender sender);
    // Unless handed over: no tray.
    ShellBuilder& tray(std::shared_ptr<TrayPort> tray);
    // `status` is detect_apo's result on these same ports.
    ShellBuilder& apo(audio::ApoPorts ports, ApoStatus status = {});
    ShellBuilder& pointer(std::shared_ptr<PointerPort> pointer);
    ShellBuilder& sounds(std::shared_ptr<SwitchSoundPort> sounds);
    ShellBuilder& clock(std::shared_ptr<MonotonicClock> clock);
    ShellBuilder& capture(audio::CaptureParts capture);
    ShellBuilder& windows(std::shared_ptr<overlay::WindowFacts> windows);

    // Once only; the builder is spent after it.
    std::shared_ptr<Shell> build();

private:
    core::Store store_;
    std::optional<overlay::OverlayHandle> overlay_;
    std::optional<WakeSender> wake_;
    std::shared_ptr<TrayPort> tray_;
    std::optional<audio::ApoPorts> apo_;
    ApoStatus apo_status_;
    std::shared_ptr<PointerPort> pointer_;
    std::shared_ptr<SwitchSoundPort> sounds_;
    std::shared_ptr<MonotonicClock> clock_;
    std::optional<audio::CaptureParts> capture_;
    std::shared_ptr<overlay::WindowFacts> windows_;
};

}  // namespace pexlor::desktop
