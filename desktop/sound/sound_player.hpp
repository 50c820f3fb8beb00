#pragma once
// Plays switch clips and bind sound files on the process's one output. The
// output is started by the first sound that needs it and kept (it finds the
// device in use for each run of sounds itself, the first run too); an output
// that cannot start is logged once per distinct reason, its sound is silent
// and the next sound tries again.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "desktop/sound/failure_log.hpp"
#include "desktop/sound/mixer.hpp"
#include "desktop/sound/sound_decoder.hpp"
#include "desktop/sound/sound_output.hpp"

namespace pexlor::desktop::sound {

inline constexpr float kSwitchClipVolume = 0.6f;

// min(max(volume, 0), 1), with NaN at 0.
float clamp_volume(float volume);

class SoundPlayer {
public:
    explicit SoundPlayer(std::shared_ptr<SoundOutputPort> port);

    // Each blocks until its sound has played to the end (or was skipped).
    void play_switch_sound(std::span<const std::uint8_t> clip);
    void play_sound_file(std::string_view path, float volume);

    // The shared mixer, starting the output if it has not started; null when
    // the output could not start or has been closed.
    Mixer* output();
    // Closes the output (waiting for a start under way) before the process
    // ends, after what the device holds has played; sounds after it are
    // silent and a sound still playing never ends.
    void close_output();

private:
    void play(SoundDecoder& decoder, Mixer& mixer, float gain);

    struct Cell {
        std::atomic<Mixer*> ready{nullptr};
        std::unique_ptr<Mixer> mixer;
    };
    std::shared_ptr<SoundOutputPort> port_;
    std::shared_ptr<Cell> cell_ = std::make_shared<Cell>();  // shared with the output's pull
    std::mutex starting_;  // guards the rest
    bool closed_ = false;
    FailureLog failures_;
};

// Starts `player`'s sound on a detached thread named pexlor-switch-sound or
// pexlor-sound; a thread that cannot start is ignored. The player and the
// clip's bytes must outlive the thread.
void spawn_switch_sound(SoundPlayer& player, std::span<const std::uint8_t> clip);
void spawn_sound_file(SoundPlayer& player, std::string path, float volume);

// The system's default output (win32/wasapi_output.cpp; a build without one refuses).
std::shared_ptr<SoundOutputPort> system_sound_output();
// The process's player on the system output. Never destroyed: detached sound
// threads can outlive the static destructors.
SoundPlayer& process_sound_player();

}  // namespace pexlor::desktop::sound
