/*
 * Adapts the shell's two sound ports to the process's one sound player: switch feedback picks a
 * built-in clip, while bind sounds pass on a file path and a volume. Both ports reach the same
 * player, so closing its output concerns both.
 */
#include "desktop/app/program_sounds.hpp"

#include "desktop/sound/sound_player.hpp"
#include "desktop/sound/switch_clips.hpp"

namespace pexlor::desktop {
namespace {

class ProgramSwitchSounds final : public SwitchSoundPort {
public:
    void spawn_switch_sound(SwitchClip clip) override {
        // Any value other than on plays the off clip.
        sound::spawn_switch_sound(sound::process_sound_player(),
                                  clip == SwitchClip::on ? sound::switch_on_clip() : sound::switch_off_clip());
    }
};

class ProgramBindSounds final : public BindSoundStarter {
public:
    void spawn_sound_file(std::string path, float volume) override {
        sound::spawn_sound_file(sound::process_sound_player(), std::move(path), volume);
    }
};

}  // namespace

std::shared_ptr<SwitchSoundPort> program_switch_sounds() { return std::make_shared<ProgramSwitchSounds>(); }

BindSoundStarter& program_bind_sounds() {
    static ProgramBindSounds sounds;  // no state: safe to use from threads that outlive it
    return sounds;
}

void close_program_sounds() { sound::process_sound_player().close_output(); }

}  // namespace pexlor::desktop
