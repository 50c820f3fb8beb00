/*
 * Collects replacement parts and turns them into a shared Shell. Each setter stores its part and
 * returns the builder, so calls chain; a second call replaces the first. build moves it all out
 * into ShellParts, filling gaps with channels that have no far end or with the defaults declared
 * there.
 */
#include "desktop/shell/shell_builder.hpp"

#include <utility>

namespace pexlor::desktop {

namespace {

// Both dropped ends die when this returns, so the handle holds a sender without a receiver and a
// receiver without a sender.
overlay::OverlayHandle unheard_overlay() {
    auto [commands, dropped_commands] = system::make_channel<overlay::OverlayCommand>();
    auto [dropped_events, events] = system::make_channel<overlay::OverlayEvent>();
    return overlay::OverlayHandle(std::move(commands), std::move(events), std::nullopt, 0, nullptr);
}

WakeSender unheard_wake() {
    auto [wake, dropped] = system::make_channel<Wake>();
    // A structured binding is not moved implicitly on return, so the move is spelled out.
    return std::move(wake);
}

}  // namespace

ShellBuilder::ShellBuilder(core::Store store) : store_(std::move(store)) {}

ShellBuilder& ShellBuilder::overlay(overlay::OverlayHandle handle) {
    overlay_.emplace(std::move(handle));
    return *this;
}

ShellBuilder& ShellBuilder::bridge_wake(WakeSender sender) {
    wake_.emplace(std::move(sender));
    return *this;
}

ShellBuilder& ShellBuilder::tray(std::shared_ptr<TrayPort> tray) {
    tray_ = std::move(tray);
    return *this;
}

ShellBuilder& ShellBuilder::apo(audio::ApoPorts ports, ApoStatus status) {
    apo_.emplace(std::move(ports));
    apo_status_ = std::move(status);
    return *this;
}

ShellBuilder& ShellBuilder::pointer(std::shared_ptr<PointerPort> pointer) {
    pointer_ = std::move(pointer);
    return *this;
}

ShellBuilder& ShellBuilder::sounds(std::shared_ptr<SwitchSoundPort> sounds) {
    sounds_ = std::move(sounds);
    return *this;
}

ShellBuilder& ShellBuilder::clock(std::shared_ptr<MonotonicClock> clock) {
    clock_ = std::move(clock);
    return *this;
}

ShellBuilder& ShellBuilder::capture(audio::CaptureParts capture) {
    capture_.emplace(std::move(capture));
    return *this;
}

ShellBuilder& ShellBuilder::windows(std::shared_ptr<overlay::WindowFacts> windows) {
    windows_ = std::move(windows);
    return *this;
}

std::shared_ptr<Shell> ShellBuilder::build() {
    // The parts left out here get their defaults first, even when a replacement below overwrites
    // them.
    ShellParts parts{
        .overlay = overlay_ ? std::move(*overlay_) : unheard_overlay(),
        .tray = std::move(tray_),
        .store = std::move(store_),
        .apo_status = std::move(apo_status_),
        .windows = std::move(windows_),
        .bridge_wake = BridgeWake(wake_ ? std::move(*wake_) : unheard_wake()),
    };
    // What was not handed over keeps its ShellParts default.
    if (pointer_) parts.pointer = std::move(pointer_);
    // A null pointer handed over counts as nothing handed over, so the default stays.
    if (sounds_) parts.sounds = std::move(sounds_);
    if (clock_) parts.clock = std::move(clock_);
    if (capture_) parts.capture = std::move(*capture_);
    if (apo_) parts.apo = std::move(*apo_);
    return std::make_shared<Shell>(std::move(parts));
}

}  // namespace pexlor::desktop
