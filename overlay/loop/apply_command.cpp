#include "overlay/loop/apply_command.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "core/common/white_space.hpp"
#include "overlay/capture/capture_sources.hpp"
#include "overlay/status/frame_rate.hpp"
#include "overlay/hotkeys/hotkeys.hpp"
#include "overlay/magnifier/magnifier_capture.hpp"
#include "system/log/logging.hpp"

namespace pexlor::overlay {

namespace {

template <typename... F>
struct Overloaded : F... {
    using F::operator()...;
};
// clang 16 has no aggregate deduction yet.
template <typename... F>
Overloaded(F...) -> Overloaded<F...>;

void unregister_all(std::vector<std::int32_t>& ids, const CommandContext& context) {
    if (context.hotkeys != nullptr)
        for (const auto id : ids) context.hotkeys->unregister(context.crosshair_window, id);
    ids.clear();
}

struct WantedHotkey {
    std::int32_t id = 0;
    std::string text;
    std::string holder;
};

// Unparsable texts register nothing and log nothing.
std::vector<std::int32_t> register_all(std::span<const WantedHotkey> hotkeys, std::span<const HotkeyRegistration> held,
                                       const CommandContext& context) {
    std::vector<HotkeyRegistration> parsed;
    for (const auto& wanted : hotkeys)
        if (const auto hotkey = parse_hotkey(wanted.text))
            parsed.push_back({wanted.id, hotkey->modifiers, hotkey->key, wanted.holder});
    if (parsed.empty()) return {};
    if (context.hotkeys == nullptr) {
        pexlor::log::logger("pexlor_overlay::win")->debug("no hotkey service: {} hotkeys not registered",
                                                          parsed.size());
        return {};
    }
    return register_hotkeys(*context.hotkeys, context.crosshair_window, parsed, held);
}

constexpr std::int32_t kFirstBindHotkeyId = 100;

WantedHotkey action_hotkey(std::size_t slot, const std::string& text) {
    return {static_cast<std::int32_t>(slot + 1), text, fmt::format("\"{}\" hotkey ({})", kHotkeyActionNames[slot], text)};
}

WantedHotkey bind_hotkey(std::size_t index, const OverlayBind& bind) {
    return {kFirstBindHotkeyId + static_cast<std::int32_t>(index), bind.hotkey,
            fmt::format("bind \"{}\" hotkey ({})", bind.id, bind.hotkey)};
}

// The registrations among `ids` of what `wanted` asked for, as now held.
void keep_held(std::span<const WantedHotkey> wanted, std::span<const std::int32_t> ids,
               std::vector<HotkeyRegistration>& held) {
    for (const auto& one : wanted) {
        if (std::ranges::find(ids, one.id) == ids.end()) continue;
        if (const auto hotkey = parse_hotkey(one.text)) held.push_back({one.id, hotkey->modifiers, hotkey->key, one.holder});
    }
}

std::vector<WantedHotkey> action_hotkeys(const HotkeySet& set) {
    std::vector<WantedHotkey> wanted;
    for (std::size_t slot = 0; slot < set.texts.size(); ++slot)
        if (set.texts[slot]) wanted.push_back(action_hotkey(slot, *set.texts[slot]));
    return wanted;
}

std::vector<WantedHotkey> bind_hotkeys(std::span<const OverlayBind> binds) {
    std::vector<WantedHotkey> wanted;
    for (std::size_t i = 0; i < binds.size(); ++i)
        if (!binds[i].hotkey.empty()) wanted.push_back(bind_hotkey(i, binds[i]));
    return wanted;
}

void apply_ring(OverlayState& state, RingSettings ring, const CommandContext& context) {
    const bool was_enabled = state.ring.enabled;
    state.ring = ring;
    if (!was_enabled) state.ring_radius = ring.baseRadius;
    const double upper = std::max(ring.maxRadius, ring.baseRadius);
    // Not std::clamp: a NaN bound must not make the call undefined.
    state.ring_radius = std::min(std::max(state.ring_radius, ring.baseRadius), upper);
    if (ring.enabled && !state.key_watch_installed) {
        state.key_watch_installed = context.key_watch != nullptr && context.key_watch->install();
    } else if (!ring.enabled && state.key_watch_installed) {
        if (context.key_watch != nullptr) context.key_watch->remove();
        state.key_watch_installed = false;
        state.ring_keys_held = false;
    }
}

void apply_magnifier(OverlayState& state, MagnifierSettings settings, const CommandContext& context) {
    const auto previous_target = state.magnifier.target;
    const bool was_enabled = state.magnifier.enabled;
    state.magnifier = std::move(settings);
    state.refused_focus.reset();
    auto& m = state.magnifier;
    if (!m.enabled) {
        stop_magnifier_capture(state);
        clear_fps_figure(state);
        return;
    }
    const auto restart_on = [&](WindowHandle window) {
        if (state.capture && state.captured_window == window) return;
        stop_magnifier_capture(state);
        start_magnifier_capture(state, window, context);
    };
    if (m.target) {
        if (context.window_facts != nullptr && is_window_alive(*context.window_facts, *m.target)) {
            if (!state.capture || previous_target != m.target) {
                stop_magnifier_capture(state);
                start_magnifier_capture(state, *m.target, context);
            }
        } else if (m.autoFocused) {
            const auto focused =
                context.window_facts != nullptr ? foreground_capture_source(*context.window_facts) : std::nullopt;
            if (!focused) {
                stop_magnifier_capture(state);
                push_alert(state.alerts, "Focus the window you want to magnify, then toggle the lens again.");
            } else {
                m.target = focused->hwnd;
                restart_on(focused->hwnd);
            }
        } else {
            stop_magnifier_capture(state);
            push_alert(state.alerts, "The capture source window is gone \u2014 pick another.");
        }
    } else if (!m.autoFocused) {
        if (!was_enabled) push_alert(state.alerts, "Pick a capture source to use the magnifier.");
        stop_magnifier_capture(state);
    }
    // Absent and automatic: the loop's upkeep picks the focused window.
}

void apply_hotkeys(OverlayState& state, HotkeySet set, const CommandContext& context) {
    state.hotkeys = std::move(set);
    unregister_all(state.hotkey_ids, context);
    std::vector<HotkeyRegistration> held;
    keep_held(bind_hotkeys(state.binds), state.bind_hotkey_ids, held);
    state.hotkey_ids = register_all(action_hotkeys(state.hotkeys), held, context);
}

// One at a time, so one bind refused does not hold back the others.
void apply_binds(OverlayState& state, std::vector<OverlayBind> binds, const CommandContext& context) {
    state.binds = std::move(binds);
    unregister_all(state.bind_hotkey_ids, context);
    std::vector<HotkeyRegistration> held;
    keep_held(action_hotkeys(state.hotkeys), state.hotkey_ids, held);
    for (const auto& one : bind_hotkeys(state.binds)) {
        const auto ids = register_all({&one, 1}, held, context);
        keep_held({&one, 1}, ids, held);
        state.bind_hotkey_ids.insert(state.bind_hotkey_ids.end(), ids.begin(), ids.end());
    }
    if (state.showing_bind && state.showing_bind->index >= state.binds.size()) state.showing_bind.reset();
}

void clear_network(OverlayState& state) {
    if (!state.status.network) return;
    state.status.network.reset();
    state.status_dirty = state.metrics_dirty = true;
}

// A monitor for the same trimmed host and interval keeps running.
void follow_ping_settings(OverlayState& state, const CommandContext& context) {
    const auto& s = state.status;
    if (!(s.enabled && (s.showConnection || s.showPing || s.showLoss))) {
        state.net_monitor.reset();
        clear_network(state);
        return;
    }
    std::string host(core::trim_white_space(s.pingHost));
    const std::uint32_t interval = ping_interval_ms(s.pingIntervalMs);
    if (state.net_monitor && state.net_monitor->host() == host && state.net_monitor->interval_ms() == interval) return;
    state.net_monitor.reset();
    clear_network(state);
    auto started = context.net != nullptr ? context.net->start_monitor(std::move(host), interval)
                                          : std::unexpected(std::string("no network service"));
    if (!started) {
        pexlor::log::logger("pexlor_overlay")->warn("could not start the network monitor: {}", started.error());
        return;
    }
    state.net_monitor.emplace(std::move(*started));
}

void apply_status(OverlayState& state, StatusPanelSettings settings, const CommandContext& context) {
    auto network = std::move(state.status.network);
    const auto fps = state.status.fps;
    state.status = std::move(settings);
    state.status.network = std::move(network);
    state.status.fps = fps;
    follow_ping_settings(state, context);
    refresh_fps_source(state, context);
    state.status_dirty = true;
}

void trigger_bind(OverlayState& state, const std::string& id, std::chrono::steady_clock::time_point now) {
    const auto found = std::find_if(state.binds.begin(), state.binds.end(), [&](const auto& b) { return b.id == id; });
    if (found == state.binds.end() || found->kind == BindKind::sound) return;
    state.showing_bind = ShowingBind{static_cast<std::size_t>(found - state.binds.begin()), 0, 0.0, now};
}

}  // namespace

void apply_overlay_command(OverlayState& state, OverlayCommand command, const CommandContext& context) {
    const bool marks_layers =
        !std::holds_alternative<command::SetStatus>(command) && !std::holds_alternative<command::Quit>(command);
    std::visit(Overloaded{
                   [&](command::SetFrames& c) {
                       state.frames = std::move(c.frames);
                       state.frame_index = 0;
                       state.frame_clock_ms = 0.0;
                   },
                   [&](command::SetAppearance& c) { state.appearance = std::move(c.appearance); },
                   [&](command::SetRing& c) { apply_ring(state, c.ring, context); },
                   [&](command::SetRingInput& c) { state.ring_keys_held = c.held; },
                   [&](command::SetMagnifier& c) {
                       apply_magnifier(state, std::move(c.settings), context);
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
