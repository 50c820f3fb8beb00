/*
 * Passes three Equalizer APO operations on to the free functions of the same names.
 */
#include "desktop/shell/shell_services.hpp"

#include "desktop/shell/apo_control.hpp"
#include "desktop/shell/shell.hpp"

namespace pexlor::desktop {

// Without the desktop:: prefix the name would find this member and call itself.
ApoStatus ShellServices::refresh_apo_status(Shell& shell) { return desktop::refresh_apo_status(shell); }

void ShellServices::apply_audio_config(Shell& shell) { desktop::apply_audio_config(shell); }

void ShellServices::set_apo_error(Shell& shell, const std::string& message) { desktop::set_apo_error(shell, message); }

}  // namespace pexlor::desktop
