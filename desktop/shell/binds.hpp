#pragma once
// Binds on their way to the overlay (prepared once per change of the list)
// and sound binds, which the desktop side plays itself.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/store/records.hpp"
#include "core/store/store_ports.hpp"
#include "desktop/shell/shell.hpp"

namespace pexlor::desktop {

// Compact JSON of the binds in store order, every member in record order:
// the same list always gives the same text, any change another.
std::string bind_list_key(std::span<const core::Bind> binds);

// Prepares binds one by one, skipping (with a warning) those that fail.
class BindDecoder {
public:
    BindDecoder(std::span<const core::Bind> binds, const core::StorePorts& ports) : binds_(binds), ports_(&ports) {}
    // The next bind that prepares; none at the end.
    std::optional<overlay::OverlayBind> next();

private:
    std::span<const core::Bind> binds_;
    const core::StorePorts* ports_;
};

inline BindDecoder decode_binds_for_overlay(std::span<const core::Bind> binds,
                                            const core::StorePorts& ports = core::system_store_ports()) {
    return BindDecoder(binds, ports);
}

// Sends SetBinds when the bind list changed since the last send.
void push_binds(Shell& shell, const core::StorePorts& ports = core::system_store_ports());

// Starts a bind's sound file; the program's plays it on a pexlor-sound thread.
class BindSoundStarter {
public:
    virtual ~BindSoundStarter() = default;
    virtual void spawn_sound_file(std::string path, float volume) = 0;
};

// Plays the sound of the bind with this id when it is a sound bind with an
// asset; anything else is silently ignored.
void play_bind_sound(Shell& shell, std::string_view id, BindSoundStarter& starter,
                     const core::StorePorts& ports = core::system_store_ports());

}  // namespace pexlor::desktop
