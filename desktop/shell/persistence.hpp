#pragma once
// Saving the store: at once, or once a burst of changes has settled.
#include <chrono>

#include "desktop/shell/shell.hpp"

namespace pexlor::desktop {

inline constexpr std::chrono::milliseconds kSaveDebounce{400};
// A burst that never settles (a slider held moving) is still written this
// soon after its first change, so a kill loses at most this much.
inline constexpr std::chrono::milliseconds kSaveLongestWait{2000};

// Marks a save as pending, due 400 ms from now (an earlier deadline is
// replaced), but never later than 2 s after the first change it holds.
void schedule_save(Shell& shell);

// Writes the store file now, under the store lock. A failure is logged
// ("could not save the store: {}") and told to the user as a notice once per
// run of failures (the first one a window can see); nothing retries it.
void persist_store(Shell& shell);

// The bridge thread's save step: persist_store when a save is pending and
// its deadline has been reached at `now`. True when it wrote.
bool persist_if_due(Shell& shell, Instant now);

}  // namespace pexlor::desktop
