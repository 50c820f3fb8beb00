/*
 * Turns the id of a pressed hotkey into the matching event, using the position of the alternative
 * in OverlayEvent.
 */
#include "overlay/engine/overlay_messages.hpp"

#include <utility>

namespace pexlor::overlay {

namespace {
template <std::size_t... I>
std::optional<OverlayEvent> event_at(std::size_t index, std::index_sequence<I...>) {
    // A variant index must be known at compile time, so the fold compares the runtime index with
    // each constant and builds the one that matches.
    std::optional<OverlayEvent> result;
    ((index == I ? (result = OverlayEvent(std::in_place_index<I>), 0) : 0), ...);
    return result;
}
}  // namespace

std::optional<OverlayEvent> hotkey_event(int id) {
    // Ids count from 1 and alternatives from 0: id 3 gives alternative 2. The leading alternatives
    // must therefore keep the order of the action slots.
    if (id < 1 || id > static_cast<int>(kHotkeyActions)) return std::nullopt;
    return event_at(static_cast<std::size_t>(id - 1), std::make_index_sequence<kHotkeyActions>{});
}

AudioOverlay default_audio_overlay() { return AudioOverlay{}; }

}  // namespace pexlor::overlay
