/*
 * Ends the process, after logging the lock's name, when a lock is broken or, with
 * PEXLOR_LOCK_ORDER_CHECKS, taken out of rank. Each thread has its own list of held ranks, so the
 * checks need no lock themselves. Guarded checks before it waits, enters once it holds the mutex
 * and leaves just before unlocking.
 */
#include "desktop/common/guarded.hpp"

#include <array>
#include <cstddef>
#include <exception>

#include "system/log/logging.hpp"

namespace pexlor::desktop {

void fatal_broken_lock(std::string_view name) {
    log::logger("pexlor_desktop::shell")->critical("the {} lock was left broken by a failed holder", name);
    std::terminate();
}

#ifdef PEXLOR_LOCK_ORDER_CHECKS
namespace {

// A fixed array, so that checking allocates nothing on the audio thread.
struct HeldLocks {
    std::array<const LockRank*, 32> ranks{};
    std::size_t count = 0;
};

thread_local HeldLocks held;

[[noreturn]] void fatal_lock_order(const LockRank& taken, const LockRank& holding) {
    log::logger("pexlor_desktop::shell")
        ->critical("the {} lock (rank {}) was taken while the {} lock (rank {}) is held", taken.name, taken.rank,
                   holding.name, holding.rank);
    std::terminate();
}

}  // namespace

void lock_order_check(const LockRank& rank) {
    // Equal ranks fail too: holding store (60), a thread may take radar look (65) but not save
    // (50) or store again.
    for (std::size_t i = 0; i < held.count; ++i)
        if (held.ranks[i]->rank >= rank.rank) fatal_lock_order(rank, *held.ranks[i]);
}

void lock_order_enter(const LockRank& rank) {
    // A 33rd lock has no slot left, so it is fatal as well.
    if (held.count == held.ranks.size()) fatal_lock_order(rank, *held.ranks[held.count - 1]);
    held.ranks[held.count++] = &rank;
}

// Guards may end in any order (a moved guard outlives a later one).
void lock_order_leave(const LockRank& rank) {
    // Matches by address, newest first, and closes the gap so the rest stay in order.
    for (std::size_t i = held.count; i-- > 0;) {
        if (held.ranks[i] != &rank) continue;
        for (std::size_t j = i + 1; j < held.count; ++j) held.ranks[j - 1] = held.ranks[j];
        --held.count;
        return;
    }
}
#endif

}  // namespace pexlor::desktop
