#pragma once

namespace pexlor::desktop {

// The program, from logging set-up to exit; returns the process exit code.
int run_program();

}  // namespace pexlor::desktop
