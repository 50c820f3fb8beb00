#pragma once
// The desktop side's one shared state object. Every command, the bridge
// thread, the setup step and the audio frame callback work on the same
// Shell through the operations declared beside it (publication.hpp,
// persistence.hpp, shell_payloads.hpp, switches.hpp, ...).
//
// Locks are taken in rising rank (desktop/common/lock_rank.hpp); the test
// builds check it. Nothing sends to the overlay while it holds the
// store lock; events are emitted and sounds started with no lock
// held but publish_lock (and pointer_sync_lock for the pointer's notices).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "core/store/store_file.hpp"
#include "desktop/shell/radar_look.hpp"
#include "desktop/audio/apo_ports.hpp"
#include "desktop/audio/audio_status.hpp"
#include "desktop/audio/capture_thread.hpp"
#include "desktop/audio/loopback_source.hpp"
#include "desktop/shell/bind_cache.hpp"
#include "desktop/shell/bridge_wake.hpp"
#include "desktop/common/guarded.hpp"
#include "desktop/common/run_identity.hpp"
#include "desktop/shell/profile_text_cache.hpp"
#include "desktop/shell/settings_text_cache.hpp"
#include "desktop/shell/shell_ports.hpp"
#include "system/common/named_thread.hpp"
#include "overlay/messages/audio_frame.hpp"
#include "overlay/capture/capture_sources.hpp"
#include "overlay/loop/overlay_handle.hpp"
#include "overlay/messages/overlay_payloads.hpp"

namespace pexlor::desktop {

// One running capture thread: its stop flag, the flag its body sets on every
// way out, and its join handle.
struct CaptureWorker {
    std::shared_ptr<std::atomic<bool>> stop;
    std::shared_ptr<std::atomic<bool>> finished;
    system::NamedThread thread;
};

// The Shell's audio part (operations in audio_engine.hpp). The three slots
// are shared with every capture thread it starts; destroying it stops and
// joins the thread.
struct AudioEngine {
    explicit AudioEngine(audio::CaptureParts parts);
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;
    ~AudioEngine();

    std::shared_ptr<Guarded<overlay::AudioFrame>> frame =
        std::make_shared<Guarded<overlay::AudioFrame>>(lock_rank::audio_frame);
    std::shared_ptr<Guarded<CaptureStatus>> status = std::make_shared<Guarded<CaptureStatus>>(lock_rank::capture_status);
    std::shared_ptr<Guarded<std::optional<FrameCallback>>> callback =
        std::make_shared<Guarded<std::optional<FrameCallback>>>(lock_rank::frame_callback);
    Guarded<std::optional<CaptureWorker>> worker{lock_rank::audio_worker};
    const audio::CaptureParts capture;
};

// A copy of the capture status; the empty status when its lock is broken.
CaptureStatus audio_engine_capture_status(AudioEngine& audio);

// The four switches, in the order they are compared and sounded.
struct SwitchStates {
    bool crosshair = false;      // overlayVisible
    bool audioRadar = false;     // audio.overlayEnabled
    bool statusPanel = false;    // status.enabled
    bool customPointer = false;  // cursor.enabled

    friend bool operator==(const SwitchStates&, const SwitchStates&) = default;
};

SwitchStates switch_states(const core::Settings& settings);

// When a scheduled save is due, and when the first change it holds was made.
struct SaveDeadline {
    Instant due;
    Instant first_change;
};

// What start-up hands over, with the defaults of the parts that have one
// (ShellBuilder replaces only what it is handed). A null tray: the tray
// thread did not start.
struct ShellParts {
    overlay::OverlayHandle overlay;
    std::shared_ptr<TrayPort> tray;
    core::Store store;
    ApoStatus apo_status;  // detect_apo's result, made just before
    std::shared_ptr<PointerPort> pointer = idle_pointer();
    std::shared_ptr<SwitchSoundPort> sounds = silent_switch_sounds();
    std::shared_ptr<MonotonicClock> clock = steady_clock_port();
    audio::CaptureParts capture = audio::system_capture_parts();
    // The desktop's windows, for the magnifier's source; null finds none.
    std::shared_ptr<overlay::WindowFacts> windows;
    // Equalizer APO's registry, files and shell, and the playback endpoints.
    audio::ApoPorts apo = audio::system_apo_ports();
    // Wakes the bridge thread when a save is scheduled.
    BridgeWake bridge_wake;
};

// Owned through a shared pointer in the program, so the frame callback can
// hold it weakly (weak_from_this); a Shell owned otherwise gives none.
class Shell : public std::enable_shared_from_this<Shell> {
public:
    explicit Shell(ShellParts parts);
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // Never replaced; their channels are thread-safe, so they are used without a lock.
    overlay::OverlayHandle overlay;
    const std::shared_ptr<TrayPort> tray;  // null: no tray

    AudioEngine audio;
    Guarded<core::Store> store;
    // Remade under `store` wherever the audio settings change.
    RadarLook radar_look;
    Guarded<std::optional<overlay::WindowHandle>> magnifier_target{lock_rank::magnifier_target};
    Guarded<overlay::StatusMetrics> status_metrics{lock_rank::status_metrics};
    Guarded<std::optional<std::string>> cursor_error{lock_rank::cursor_error};
    Guarded<std::optional<std::uint64_t>> cursor_signature{lock_rank::cursor_signature};
    Guarded<ApoStatus> apo_status;
    // Keeps its last value after the save it scheduled; save_pending says whether it counts.
    Guarded<std::optional<SaveDeadline>> save_deadline{lock_rank::save_deadline};
    // The binds last sent to the overlay (binds.hpp); none before the first push.
    Guarded<std::optional<BindCache>> bind_cache{lock_rank::bind_cache};

    // The application handle, stored once by the setup step; nothing is
    // emitted while it is empty.
    SetOnce<std::shared_ptr<AppHandle>> app;
    // Held around a whole Equalizer APO apply or removal.
    Guarded<std::monostate> audio_apply_lock{lock_rank::audio_apply};
    // The switches as the last publication (or start-up's baseline) saw them.
    Guarded<std::optional<SwitchStates>> switch_feedback{lock_rank::switch_feedback};

    // Single facts read without a lock: plain loads and stores only.
    std::atomic<bool> magnifier_active{false};
    std::atomic<bool> audio_view_active{false};
    std::atomic<bool> quitting{false};
    std::atomic<bool> save_pending{false};
    // From an update's leave until its installer has started or failed:
    // quitting is set, yet no exit is let through.
    std::atomic<bool> installer_starting{false};
    // The user chose Quit; never cleared, so a Quit held back while an
    // installer starts is carried out when it cannot start.
    std::atomic<bool> quit_chosen{false};

    const std::shared_ptr<PointerPort> pointer;
    const std::shared_ptr<SwitchSoundPort> sounds;
    const std::shared_ptr<MonotonicClock> clock;
    const BridgeWake bridge_wake;
    const std::shared_ptr<overlay::WindowFacts> windows;
    const audio::ApoPorts apo;

    // Held around a whole pointer apply, restore or failure, before the store
    // lock: a slower apply cannot put the pointer back after a turn-off.
    Guarded<std::monostate> pointer_sync_lock{lock_rank::pointer_sync};
    // Held across the whole of notify_state_changed, so two publications
    // (main and bridge thread) reach the window in the order of their snapshots.
    Guarded<std::monostate> publish_lock{lock_rank::publish};
    // Held across a whole save, from encoding the store to the file written.
    Guarded<std::monostate> save_lock{lock_rank::save};
    // Taken only under the store lock.
    Guarded<ProfileTextCache> profile_texts{lock_rank::profile_texts};
    // Taken only under the store lock.
    Guarded<SettingsTextCache> settings_text{lock_rank::settings_text};
    // Held by resync_overlay from reading the active profile to sending its
    // frames, which it decodes without the store lock.
    Guarded<std::monostate> resync_frames_lock{lock_rank::resync_frames};
    // The user has been told that the last store write failed; written only
    // under the store lock.
    std::atomic<bool> save_failure_told{false};
    // The number of the last state snapshot made, counted under the store
    // lock: of two snapshots of one run, the larger number holds a state at
    // least as new in every member.
    std::atomic<std::uint64_t> snapshots_made{0};
    // This run's name, on every snapshot and in every profile key: a window
    // left open across a restart meets counts that start again.
    const std::string run = new_run_identity();
};

}  // namespace pexlor::desktop
