#pragma once
// The two run events that decide how the process ends.
namespace pexlor::desktop {

class Shell;

enum class RunEvent { exit_requested, exit };

// Exit: the shutdown clean-up. ExitRequested (the last window went, or the
// application asked): let it through only once the user chose Quit, and
// never while an installer is being started.
// Gives whether the exit may proceed.
bool on_run_event(Shell* shell, RunEvent event);

}  // namespace pexlor::desktop
