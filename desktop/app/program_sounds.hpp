#pragma once
// The program's sounds: switch clips and bind sounds on detached threads,
// played through the process's one output.
#include <memory>

#include "desktop/shell/binds.hpp"
#include "desktop/shell/shell_ports.hpp"

namespace pexlor::desktop {

std::shared_ptr<SwitchSoundPort> program_switch_sounds();
BindSoundStarter& program_bind_sounds();
// Closes the process's output; called once the program has ended, before the process exits.
void close_program_sounds();

}  // namespace pexlor::desktop
