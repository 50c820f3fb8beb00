/*
 * Turns numbers into overlay events and a profile into crosshair frames. The events follow the
 * order of the variant's alternatives, so reordering those changes what each hotkey does.
 */
#include "overlay/messages/overlay_messages.hpp"

#include <utility>

#include "core/picture/profile_frames.hpp"

namespace pexlor::overlay {

namespace {
// Makes a compile-time index from a run-time one: the fold compares every alternative's number and
// builds the one that matches, or none.
template <std::size_t... I>
std::optional<OverlayEvent> event_in(std::size_t index, std::index_sequence<I...>) {
    std::optional<OverlayEvent> event;
    ((index == I ? (void)event.emplace(std::in_place_index<I>) : (void)0), ...);
    return event;
}
}  // namespace

std::optional<OverlayEvent> event_at(std::size_t index) {
    return event_in(index, std::make_index_sequence<std::variant_size_v<OverlayEvent>>{});
}

std::optional<OverlayEvent> hotkey_event(int id) {
    // Ids start at 1 and indexes at 0: id 1 gives ToggleOverlay, id 9 ToggleCursor.
    if (id < 1 || id > static_cast<int>(kHotkeyActions)) return std::nullopt;
    return event_at(static_cast<std::size_t>(id - 1));
}

AudioOverlay default_audio_overlay() { return AudioOverlay{}; }

std::expected<CrosshairFrames, std::string> CrosshairFrames::from_profile(const core::Profile& profile) {
    auto frames = core::profile_frames(profile);
    // A profile whose frames cannot be made passes its error on.
    if (!frames) return std::unexpected(std::move(frames.error()));
    return CrosshairFrames{std::move(*frames), profile.width, profile.height, profile.animation.has_value()};
}

}  // namespace pexlor::overlay
