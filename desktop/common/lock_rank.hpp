#pragma once
// Every lock of the Shell and its audio engine, by rank. A thread takes locks
// in rising rank only: holding one, it may take only locks ranked above it,
// so no two threads can each wait for the other's lock. The test and
// sanitizer builds check this at every lock (guarded.hpp); the table of
// locks in docs/architecture.md is checked against this list.
#include <array>
#include <string_view>

namespace pexlor::desktop {

struct LockRank {
    std::string_view name;
    int rank;
};

namespace lock_rank {
inline constexpr LockRank publish{"publish", 10};
inline constexpr LockRank pointer_sync{"pointer sync", 20};
inline constexpr LockRank resync_frames{"resync frames", 30};
inline constexpr LockRank audio_apply{"audio apply", 40};
inline constexpr LockRank save{"save", 50};
inline constexpr LockRank store{"store", 60};
inline constexpr LockRank radar_look{"radar look", 65};
inline constexpr LockRank switch_feedback{"switch feedback", 70};
inline constexpr LockRank magnifier_target{"magnifier target", 80};
inline constexpr LockRank bind_cache{"bind cache", 90};
inline constexpr LockRank profile_texts{"profile texts", 100};
inline constexpr LockRank settings_text{"settings text", 105};
inline constexpr LockRank apo_status{"apo status", 110};
inline constexpr LockRank cursor_signature{"cursor signature", 120};
inline constexpr LockRank cursor_error{"cursor error", 130};
inline constexpr LockRank status_metrics{"status metrics", 140};
inline constexpr LockRank save_deadline{"save deadline", 150};
inline constexpr LockRank audio_worker{"audio engine", 160};
inline constexpr LockRank capture_status{"capture status", 170};
inline constexpr LockRank audio_frame{"audio frame", 180};
inline constexpr LockRank frame_callback{"frame callback", 190};
}  // namespace lock_rank

// In rising rank.
inline constexpr std::array kLockRanks{
    lock_rank::publish,          lock_rank::pointer_sync,  lock_rank::resync_frames,   lock_rank::audio_apply,
    lock_rank::save,             lock_rank::store,         lock_rank::radar_look,      lock_rank::switch_feedback, lock_rank::magnifier_target,
    lock_rank::bind_cache,       lock_rank::profile_texts, lock_rank::settings_text,   lock_rank::apo_status,      lock_rank::cursor_signature,
    lock_rank::cursor_error,     lock_rank::status_metrics, lock_rank::save_deadline,  lock_rank::audio_worker,
    lock_rank::capture_status,   lock_rank::audio_frame,   lock_rank::frame_callback,
};

}  // namespace pexlor::desktop
