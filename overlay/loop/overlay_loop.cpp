/*
 * Runs the overlay thread: creates the windows, then repeats passes until told to quit, and
 * finally releases what it took. A pass draws what is marked dirty, sends notices and metrics,
 * sleeps until a message or timeout, then handles messages, commands and hotkeys and moves the
 * clocks on. These later steps mostly set dirty flags in the shared state, which the next pass's
 * drawing step acts on. A failed present leaves its flag set and shortens the sleep, so the same
 * path retries it.
 */
#include "overlay/loop/overlay_loop.hpp"

#include <algorithm>

#include "overlay/hotkeys/apply_hotkeys.hpp"
#include "overlay/loop/apply_command.hpp"
#include "overlay/magnifier/magnifier_capture.hpp"
#include "overlay/text/fonts.hpp"
#include "overlay/status/frame_rate.hpp"
#include "overlay/status/status_panel.hpp"
#include "system/log/logging.hpp"

namespace pexlor::overlay {

namespace {

// A backstop for the stepping loop: a pass adds at most 50 ms and a step takes at least 10 ms, so
// it normally ends after a few steps.
constexpr std::size_t kMaxFrameSteps = 1000;
// Without this floor a frame with a delay of 0 would take nothing off the clock, and stepping
// would run on to the step limit.
constexpr double kMinFrameDelayMs = 10.0;
// A longer gap counts as 50 ms, so after a sleep of 2 s the animations and the ring move on a
// little instead of jumping.
constexpr double kMaxPassSeconds = 0.05;
// A failed present is tried again soon, then less often while it keeps
// failing: a mode change or the secure desktop passes in a moment, a lost
// GDI heap may not.
constexpr std::chrono::milliseconds kFirstRetry{16};
constexpr std::chrono::milliseconds kLongestRetry{1000};

// The position here is the index into windows_ used throughout the loop: 0 is the crosshair
// window, which also carries the hotkeys, and 3 is the status panel. The failure texts below must
// keep the same order.
constexpr std::array<OverlayWindowKind, 4> kWindowOrder = {OverlayWindowKind::crosshair, OverlayWindowKind::alert,
                                                           OverlayWindowKind::audio, OverlayWindowKind::status};
constexpr std::array<const char*, 4> kWindowFailure = {
    "could not create the overlay window: {}", "could not create the alert window: {}",
    "could not create the audio radar window: {}", "could not create the status window: {}"};

// Steps an animation clock through frame delays; true when the frame changed.
template <typename DelayOf>
bool step_frames(double& clock_ms, std::size_t& index, std::size_t count, DelayOf delay_of) {
    // With delays of 40 and 100 ms, index 0 and a clock of 150, two steps leave 10 ms on the clock
    // and the index back at 0. The remainder is kept for the next pass. The count must not be
    // zero, which callers ensure by stepping only sets of two or more frames.
    bool changed = false;
    for (std::size_t step = 0; step < kMaxFrameSteps; ++step) {
        const double delay = std::max<double>(delay_of(index < count ? index : 0), kMinFrameDelayMs);
        if (clock_ms < delay) break;
        clock_ms -= delay;
        index = (index + 1) % count;
        changed = true;
    }
    return changed;
}

// A changed figure redraws the panel and reports the metrics.
void copy_network_results(OverlayState& state) {
    // The lock covers just the copy; comparing and storing happen after its release, so another
    // user of the results waits as briefly as possible.
    auto& results = *state.net_monitor->results();
    NetworkMetrics copy;
    {
        std::lock_guard guard(results.lock);
        copy = results.metrics;
    }
    if (state.status.network == copy) return;
    state.status.network = std::move(copy);
    state.status_dirty = state.metrics_dirty = true;
}

}  // namespace

std::unique_ptr<OverlayLoop> OverlayLoop::start(OverlayPlatform& platform, OverlayThreadEnds ends,
                                                std::size_t crosshair_budget) {
    // Must precede window creation, because a window takes its DPI awareness at that moment.
    platform.set_dpi_awareness();
    std::array<std::unique_ptr<LayeredWindowPort>, 4> windows;
    for (std::size_t i = 0; i < kWindowOrder.size(); ++i) {
        auto window = platform.create_window(kWindowOrder[i]);
        if (!window) {
            pexlor::log::logger("pexlor_overlay")->error(fmt::runtime(kWindowFailure[i]), window.error());
            for (std::size_t j = i; j-- > 0;) windows[j].reset();  // reverse order of creation
            return nullptr;
        }
        windows[i] = std::move(*window);
    }
    // The constructor is private, so make_unique cannot call it. A loop exists only once all four
    // windows do.
    return std::unique_ptr<OverlayLoop>(
        new OverlayLoop(platform, std::move(ends), std::move(windows), crosshair_budget));
}

// The renderer's lambda copies fonts_folder_, which is declared before renderer_ and therefore
// already filled. The font itself is looked up only when the lambda is called.
OverlayLoop::OverlayLoop(OverlayPlatform& platform, OverlayThreadEnds ends,
                         std::array<std::unique_ptr<LayeredWindowPort>, 4> windows, std::size_t crosshair_budget)
    : platform_(platform),
      ends_(std::move(ends)),
      windows_(std::move(windows)),
      fonts_folder_(platform_.fonts_folder()),
      renderer_([folder = fonts_folder_] { return bind_font_slot().get(folder); }, crosshair_budget) {
    // Gives the first time step a starting point; it then measures from here.
    state_.previous_pass = platform_.now();
    state_.frame_rate.start_clocks(state_.previous_pass);
}

OverlayLoop::~OverlayLoop() { finish(); }

// Built anew for each command and upkeep call, so that `now` is current each time.
CommandContext OverlayLoop::command_context() {
    CommandContext context;
    context.crosshair_window = windows_[0]->handle();
    context.hotkeys = platform_.hotkeys();
    context.key_watch = platform_.key_watch();
    context.now = platform_.now();
    context.window_facts = platform_.window_facts();
    context.window_capture = platform_.window_capture();
    context.present_monitor = platform_.present_monitor();
    context.net = platform_.net();
    return context;
}

void OverlayLoop::send_event(OverlayEvent event) {
    ends_.events.send(std::move(event));  // a desktop side that is gone is ignored
    // Notifies after sending, so that a woken receiver finds the event in the channel. Both the
    // holder and the function inside it may be empty.
    if (ends_.notify && *ends_.notify) (*ends_.notify)();
}

// Does not stop at a Quit: commands queued behind it are still applied, and callers test
// state_.quit afterwards.
void OverlayLoop::drain_commands() {
    while (auto command = ends_.commands.try_recv()) apply_overlay_command(state_, std::move(*command), command_context());
}

bool OverlayLoop::drain_initial_commands() {
    drain_commands();
    return !state_.quit;
}

// Drawing comes before the wait, so what the initial commands or the previous pass marked is on
// screen before the thread sleeps.
bool OverlayLoop::run_pass() {
    // 1. Draw.
    // Each window remembers what it showed, and nothing else would redraw a
    // still picture or a still panel whose present failed: they stay due,
    // and are tried again after a wait that grows while they keep failing.
    bool tried = false, failed = false;
    if (state_.layers_dirty) {
        const bool presented = renderer_.render_layers({*windows_[0], *windows_[1], *windows_[2]}, state_,
                                                       platform_.screen_size(), platform_.now());
        state_.layers_dirty = !presented;
        tried = true;
        failed = !presented;
    }
    if (state_.status_dirty) {
        const auto presented = present_status_panel(*windows_[3], state_.status, platform_.work_area(),
                                                    platform_.system_dpi(), status_font_slot().get(fonts_folder_));
        state_.status_dirty = !presented;
        tried = true;
        failed = failed || !presented;
        if (status_failure_.record(presented))
            pexlor::log::logger("pexlor_overlay")->warn("status overlay present failed: {}", presented.error());
    }
    // Repeated failures wait 16, 32, 64 and so on up to 512, then 1000 ms. A pass that tried
    // nothing keeps the wait; one where everything tried succeeded clears it.
    if (tried) retry_wait_ = failed ? std::optional(retry_wait_ ? std::min(*retry_wait_ * 2, kLongestRetry) : kFirstRetry)
                                    : std::nullopt;
    // 2. Notices.
    auto alerts = std::move(state_.alerts);
    // A moved-from vector has unspecified contents, so it is emptied before reuse.
    state_.alerts.clear();
    for (auto& text : alerts) send_event(event::Notice{std::move(text)});
    // 3. Metrics.
    if (state_.metrics_dirty) {
        const auto& rate = state_.frame_rate;
        StatusMetrics metrics{state_.status.fps, rate.source,
                              rate.pid != 0 ? std::optional<std::uint32_t>(rate.pid) : std::nullopt,
                              state_.status.network};
        state_.metrics_dirty = false;
        send_event(event::Metrics{std::move(metrics)});
    }
    // 4. Wait.
    auto timeout = choose_wait_timeout(state_);
    // No timeout counts as longer than the retry wait: none with 64 ms gives 64, while 10 with 64
    // stays 10.
    if (retry_wait_) timeout = std::min(timeout.value_or(*retry_wait_), *retry_wait_);
    platform_.wait_for_messages(timeout);
    // 5. Messages.
    const PumpedMessages messages = platform_.pump_messages();
    if (messages.quit) return false;
    // A game switching the display mode moves the screen centre: redraw there
    // rather than wait for the next command.
    if (messages.display_changed) state_.layers_dirty = true;
    // 6. Commands.
    drain_commands();
    // 7. Hotkeys, after the commands: a SetBinds of this pass decides what a bind id means.
    handle_hotkeys(messages.hotkeys);
    // 8. Time.
    if (state_.quit) return false;
    advance_time();
    return true;
}

void OverlayLoop::handle_hotkeys(const std::vector<std::int32_t>& ids) {
    for (const auto id : ids) {
        if (auto event = hotkey_event(id)) {
            send_event(std::move(*event));
            continue;
        }
        // Bind hotkeys are numbered by position: kFirstBindHotkeyId + 2 means binds[2]. With only
        // two binds left, such an id is ignored.
        if (id < kFirstBindHotkeyId || static_cast<std::size_t>(id - kFirstBindHotkeyId) >= state_.binds.size()) continue;
        const std::string bind_id = state_.binds[static_cast<std::size_t>(id - kFirstBindHotkeyId)].id;
        // Where several binds share an id, the first one is shown. The search cannot fail, since
        // the bind just read matches itself.
        const auto first = std::find_if(state_.binds.begin(), state_.binds.end(),
                                        [&](const OverlayBind& b) { return b.id == bind_id; });
        if (first->kind != BindKind::sound) {
            // Replaces whatever bind is showing and starts at frame 0. Sound binds skip this and
            // only send the event.
            state_.showing_bind =
                ShowingBind{static_cast<std::size_t>(first - state_.binds.begin()), 0, 0.0, platform_.now()};
            state_.layers_dirty = true;
        }
        send_event(event::BindTriggered{bind_id});
    }
}

void OverlayLoop::advance_time() {
    const auto now = platform_.now();
    double dt = now > state_.previous_pass ? std::chrono::duration<double>(now - state_.previous_pass).count() : 0.0;
    dt = std::min(dt, kMaxPassSeconds);
    state_.previous_pass = now;

    // While the key watch is installed, its reading overrides the value a SetRingInput command
    // stored.
    if (state_.key_watch_installed && platform_.key_watch() != nullptr)
        state_.ring_keys_held = platform_.key_watch()->held_keys() != 0;

    const auto& frames = state_.frames->frames;
    if (frames.size() > 1) {
        state_.frame_clock_ms += dt * 1000.0;
        if (step_frames(state_.frame_clock_ms, state_.frame_index, frames.size(),
                        [&](std::size_t i) { return frames[i].delay_ms; }))
            state_.layers_dirty = true;
    }

    if (state_.ring.enabled) {
        const auto& ring = state_.ring;
        // The radius moves towards its target without overshooting: from 10 to 20 at speed 100, a
        // step of 0.05 s gives 15 and the next gives 20.
        const double target = state_.ring_keys_held ? ring.maxRadius : ring.baseRadius;
        const double before = state_.ring_radius;
        if (target > before)
            state_.ring_radius = std::min(before + ring.expandSpeed * dt, target);
        else if (target < before)
            state_.ring_radius = std::max(before - ring.recoverSpeed * dt, target);
        // A ring resting at its target does not change, so it causes no redraw.
        if (std::abs(state_.ring_radius - before) > 1e-6) state_.layers_dirty = true;
    }

    if (state_.magnifier.enabled) {
        std::optional<ScreenPoint> cursor;
        if (const auto position = platform_.cursor_position()) cursor = ScreenPoint{position->first, position->second};
        magnifier_upkeep(state_, cursor, platform_.screen_size(), command_context());
    }

    if (auto& showing = state_.showing_bind) {
        const OverlayBind& bind = state_.binds[showing->index];
        // The bind's own duration wins if positive, otherwise the layout's, and at least 1 ms. A
        // bind with 0 under a layout of 1500 shows for 1500 ms.
        const double duration = std::max(bind.durationMs > 0.0 ? bind.durationMs : state_.bind_layout.durationMs, 1.0);
        const double fade = std::max(state_.bind_layout.fadeMs, 0.0);
        // Measured from the real start time, not from the capped step, so a slow pass may hold
        // back the frames but does not prolong the showing.
        const double elapsed = std::chrono::duration<double, std::milli>(now - showing->started).count();
        // With a duration of 1500 and a fade of 300, only frame changes redraw before 1500 ms,
        // every pass does from then on, and at 1800 the bind is dropped with a last redraw that
        // removes it.
        if (elapsed >= duration + fade) {
            showing.reset();
            state_.layers_dirty = true;
        } else {
            if (elapsed >= duration) state_.layers_dirty = true;  // the fade is drawn on every pass
            if (bind.frames.size() > 1) {
                showing->clock_ms += dt * 1000.0;
                if (step_frames(showing->clock_ms, showing->frame, bind.frames.size(),
                                [&](std::size_t i) { return bind.frames[i].delay_ms; }))
                    state_.layers_dirty = true;
            }
        }
    }

    frame_rate_upkeep(state_, command_context());
    if (state_.net_monitor) copy_network_results(state_);
}

// Called by the destructor while all members still exist. Hotkeys go first because unregistering
// needs the crosshair window's handle, and the windows go last.
void OverlayLoop::finish() {
    if (windows_[0]) {
        if (auto* hotkeys = platform_.hotkeys()) {
            for (const auto id : state_.hotkey_ids) hotkeys->unregister(windows_[0]->handle(), id);
            for (const auto id : state_.bind_hotkey_ids) hotkeys->unregister(windows_[0]->handle(), id);
        }
    }
    state_.hotkey_ids.clear();
    state_.bind_hotkey_ids.clear();
    // Removes the watch only if the state says it was installed.
    if (state_.key_watch_installed && platform_.key_watch() != nullptr) platform_.key_watch()->remove();
    state_.key_watch_installed = false;
    state_.net_monitor.reset();  // told to stop, not waited for
    release_frame_rate_sources(state_);
    state_.capture.reset();
    for (std::size_t i = windows_.size(); i-- > 0;) windows_[i].reset();
}

void run_overlay_thread(OverlayPlatform& platform, OverlayThreadEnds ends, system::Sender<std::uint32_t> started) {
    auto loop = OverlayLoop::start(platform, std::move(ends));
    if (!loop) {
        // The starter waits for a value, so failure must send one too; 0 is never a valid Windows
        // thread id.
        started.send(0);
        return;
    }
    pexlor::log::logger("pexlor_overlay")->debug("start: overlay windows made");
    started.send(platform.current_thread_id());
    // A Quit that arrived during start-up skips the passes entirely, so nothing is drawn.
    if (loop->drain_initial_commands())
        while (loop->run_pass()) {
        }
    loop.reset();  // unregisters, removes the key watch, destroys the windows in reverse order
}

}  // namespace pexlor::overlay
