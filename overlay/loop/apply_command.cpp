/*
 * Applies one command to the overlay state. The command's held alternative picks a lambda, which
 * either stores the payload in the state or moves it on to the feature's apply function together
 * with the context. Afterwards the layers are marked for redrawing, except for the two commands
 * that do not concern them.
 */
#include "overlay/loop/apply_command.hpp"

#include <utility>

#include "overlay/binds/apply_binds.hpp"
#include "overlay/hotkeys/apply_hotkeys.hpp"
#include "overlay/magnifier/apply_magnifier.hpp"
#include "overlay/ring/apply_ring.hpp"
#include "overlay/status/apply_status.hpp"
#include "overlay/status/frame_rate.hpp"

namespace pexlor::overlay {

namespace {

// Joins the lambdas' call operators into one visitor. With no catch-all among them, a command type
// without a handler fails to compile.
template <typename... F>
struct Overloaded : F... {
    using F::operator()...;
};
// clang 16 has no aggregate deduction yet.
template <typename... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

void apply_overlay_command(OverlayState& state, OverlayCommand command, const CommandContext& context) {
    // Status has a panel and dirty flag of its own, and Quit shows nothing.
    const bool marks_layers =
        !std::holds_alternative<command::SetStatus>(command) && !std::holds_alternative<command::Quit>(command);
    std::visit(Overloaded{
                   [&](command::SetFrames& c) {
                       // Index and clock restart with the new set: an index of 5 kept from a
                       // longer animation would lie outside one of 3 frames.
                       state.frames = std::move(c.frames);
                       state.frame_index = 0;
                       state.frame_clock_ms = 0.0;
                   },
                   [&](command::SetAppearance& c) { state.appearance = std::move(c.appearance); },
                   [&](command::SetRing& c) { apply_ring(state, c.ring, context); },
                   [&](command::SetRingInput& c) { state.ring_keys_held = c.held; },
                   [&](command::SetMagnifier& c) {
                       apply_magnifier(state, std::move(c.settings), context);
                       // Comes second so that it gets the state as the new magnifier settings left
                       // it.
                       refresh_fps_source(state, context);
                   },
                   [&](command::SetHotkeys& c) { apply_hotkeys(state, std::move(c.hotkeys), context); },
                   [&](command::SetBinds& c) { apply_binds(state, std::move(c.binds), context); },
                   [&](command::SetBindLayout& c) { state.bind_layout = c.layout; },
                   [&](command::SetAudio& c) { state.audio = std::move(c.audio); },
                   [&](command::SetStatus& c) { apply_status(state, std::move(c.settings), context); },
                   [&](command::TriggerBind& c) { trigger_bind(state, c.id, context.now); },
                   [&](command::Quit&) { state.quit = true; },
               },
               command);
    if (marks_layers) state.layers_dirty = true;
}

}  // namespace pexlor::overlay
