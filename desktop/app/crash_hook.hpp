#pragma once
// The crash handler: when the program fails fatally, on whichever thread,
// `restore` puts the system pointer back before the handler that was
// installed before ours runs (std::terminate's, and on Windows the unhandled
// exception filter's). `restore` runs at most once and must not wait for locks.
#include <functional>

namespace pexlor::desktop {

void install_crash_hook(std::function<void()> restore);

// What the hook runs: `restore` once, then nothing more (the caller goes on
// to the previous handler). For the platform's own handlers.
void run_crash_restore();

// The platform's fatal-error handler (win32/crash_hook.cpp; nothing elsewhere).
void install_platform_crash_hook();

}  // namespace pexlor::desktop
