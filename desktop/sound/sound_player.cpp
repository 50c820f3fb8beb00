/*
 * Plays each sound on its caller's thread, which blocks while it decodes into a voice that the
 * output's thread mixes. A sound first gets the shared mixer, starting the output if need be, then
 * a decoder, and play() feeds the voice until the end is heard. The two sides meet in a shared
 * cell, whose atomic pointer says whether there is a mixer to pull from.
 */
#include "desktop/sound/sound_player.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "system/common/named_thread.hpp"
#include "system/log/logging.hpp"

namespace pexlor::desktop::sound {
namespace {

constexpr std::size_t kDecodeFrames = 1024;

auto sound_log() { return log::logger("pexlor_desktop::sound"); }

}  // namespace

// fmax comes first because it turns NaN into 0; with fmin first, NaN would become 1, full volume.
float clamp_volume(float volume) { return std::fmin(std::fmax(volume, 0.0f), 1.0f); }

SoundPlayer::SoundPlayer(std::shared_ptr<SoundOutputPort> port) : port_(std::move(port)) {}

Mixer* SoundPlayer::output() {
    if (Mixer* mixer = cell_->ready.load(std::memory_order_acquire)) return mixer;
    std::lock_guard lock(starting_);
    // Checked again under the lock: another thread may have started the output meanwhile, and
    // after closing this returns null instead of opening it anew.
    if (Mixer* mixer = cell_->ready.load(std::memory_order_acquire); mixer || closed_) return mixer;
    // The callback holds the cell, not the player, and may run before the mixer is published
    // below; until then it gives silence.
    auto pull = [cell = cell_](std::span<float> out, const OutputFormat& format, std::size_t unplayed) {
        if (Mixer* mixer = cell->ready.load(std::memory_order_acquire)) return mixer->mix(out, format, unplayed);
        std::fill(out.begin(), out.end(), 0.0f);
        return false;
    };
    if (auto started = port_->open_default_output(std::move(pull)); !started) {
        failures_.warn("could not open an audio output device", started.error());
        return nullptr;
    }
    // Made only once the output has started, so after a failure `ready` stays null and the next
    // sound tries again.
    cell_->mixer = std::make_unique<Mixer>();
    cell_->ready.store(cell_->mixer.get(), std::memory_order_release);
    return cell_->mixer.get();
}

void SoundPlayer::close_output() {
    {
        std::lock_guard lock(starting_);
        // Set under the lock before the port closes, so no later sound can start the output again.
        closed_ = true;
    }
    // The output still pulls while what it holds plays out.
    port_->close();
    // Cleared only now, as the last pulls still need the mixer. The cell keeps owning it, so
    // pointers already handed out stay valid.
    cell_->ready.store(nullptr, std::memory_order_release);
}

void SoundPlayer::play(SoundDecoder& decoder, Mixer& mixer, float gain) {
    const std::uint16_t channels = decoder.channels();
    auto voice = std::make_shared<Voice>(decoder.sample_rate(), channels, gain);
    std::vector<float> block(kDecodeFrames * channels);
    // Most of the voice's buffer decoded before the output sees it: a new
    // stream takes its first frames in a few large fills.
    std::size_t frames = 0;
    // With a 4096-frame voice buffer this is 4096 / 1024 - 1 = 3 blocks, or 3072 frames. A clip
    // that ends sooner leaves `frames` at 0, which skips the decoding loop below.
    for (std::size_t blocks = 0; blocks < kVoiceBufferFrames / kDecodeFrames - 1; ++blocks) {
        frames = decoder.read_frames(block);
        voice->push(std::span(block).first(frames * channels));
        if (frames == 0) break;
    }
    if (!mixer.add(voice)) {
        sound_log()->debug("sound dropped: {} sounds are playing", kMaxVoices);
        return;
    }
    const auto began = std::chrono::steady_clock::now();
    // Only after the voice is in the mixer, so the first pull of a woken output finds it.
    port_->wake();
    while (frames > 0) {
        frames = decoder.read_frames(block);
        voice->push(std::span(block).first(frames * channels));
    }
    voice->finish();
    voice->wait_until_played();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    sound_log()->debug("sound played to its end in {} ms", took.count());
}

void SoundPlayer::play_switch_sound(std::span<const std::uint8_t> clip) {
    Mixer* mixer = output();
    if (!mixer) return;
    auto decoder = open_decoder(memory_source(clip));
    if (!decoder) {
        sound_log()->warn("could not decode a sound clip");
        sound_log()->debug("the clip: {}", decoder.error());
        return;
    }
    play(**decoder, *mixer, kSwitchClipVolume);
}

void SoundPlayer::play_sound_file(std::string_view path, float volume) {
    auto source = open_file_source(path);
    if (!source) {
        sound_log()->warn("could not open sound file: {}", path);
        return;
    }
    // The file is opened before this, so a bad path never starts the output.
    Mixer* mixer = output();
    if (!mixer) return;
    auto decoder = open_decoder(std::move(*source));
    if (!decoder) {
        sound_log()->warn("could not decode a sound clip");
        sound_log()->debug("{}: {}", path, decoder.error());
        return;
    }
    play(**decoder, *mixer, clamp_volume(volume));
}

void spawn_switch_sound(SoundPlayer& player, std::span<const std::uint8_t> clip) {
    (void)system::NamedThread::spawn("pexlor-switch-sound", system::kDefaultThreadStack,
                                      [&player, clip] { player.play_switch_sound(clip); });
}

// The thread owns its copy of the path, whereas a switch clip is only referred to.
void spawn_sound_file(SoundPlayer& player, std::string path, float volume) {
    (void)system::NamedThread::spawn("pexlor-sound", system::kDefaultThreadStack,
                                      [&player, path = std::move(path), volume] { player.play_sound_file(path, volume); });
}

SoundPlayer& process_sound_player() {
    alignas(SoundPlayer) static unsigned char storage[sizeof(SoundPlayer)];
    // The static pointer's initialisation runs once even when threads race here, and the raw
    // storage has no destructor to run at exit.
    static SoundPlayer* const player = std::construct_at(reinterpret_cast<SoundPlayer*>(storage), system_sound_output());
    return *player;
}

}  // namespace pexlor::desktop::sound
