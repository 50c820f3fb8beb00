// Builds without a system output (the native one, which serves tests): every
// sound finds no output device.
#ifndef _WIN32
#include "desktop/sound/sound_player.hpp"

namespace pexlor::desktop::sound {
namespace {

class NoOutput final : public SoundOutputPort {
public:
    std::expected<void, std::string> open_default_output(PullFrames) override {
        return std::unexpected(std::string("this build has no audio output"));
    }
    void wake() override {}
    void close() override {}
};

}  // namespace

std::shared_ptr<SoundOutputPort> system_sound_output() { return std::make_shared<NoOutput>(); }

}  // namespace pexlor::desktop::sound
#endif
