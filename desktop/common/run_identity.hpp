#pragma once
// A name for this run of the program, unlike any other run's: what the
// program counts within a run (its snapshots, its profile texts' revisions)
// starts again at every start, while a settings window can outlive the run.
#include <string>

namespace pexlor::desktop {

// 16 lowercase hex digits.
std::string new_run_identity();

}  // namespace pexlor::desktop
