#include "desktop/shell/persistence.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "desktop/shell/publication.hpp"
#include "desktop/shell/shell_log.hpp"

namespace pexlor::desktop {

void schedule_save(Shell& shell) {
    const Instant now = shell.clock->now();
    {
        auto deadline = shell.save_deadline.lock();
        // Not pending: persist_store has taken every earlier change, so this one starts a burst.
        const bool burst_goes_on = shell.save_pending.exchange(true) && deadline->has_value();
        const Instant first_change = burst_goes_on ? (*deadline)->first_change : now;
        *deadline = SaveDeadline{std::min(now + kSaveDebounce, first_change + kSaveLongestWait), first_change};
    }
    // The bridge sleeps until its next deadline: this one may be sooner.
    shell.bridge_wake();
}

void persist_store(Shell& shell) {
    shell.save_pending.store(false);
    std::optional<std::string> notice;
    {
        // Saves follow one another: each text is written before the next is
        // encoded. The store is held only while encoding, so commands do not
        // wait for the file of a large library to be written.
        auto saving = shell.save_lock.lock();
        std::expected<core::PreparedStoreSave, std::string> prepared;
        {
            auto store = shell.store.lock();
            prepared = core::prepare_store_save(*store);
        }
        const auto saved = prepared ? core::write_store_save(*prepared)
                                    : std::expected<core::StoreSave, std::string>(std::unexpected(prepared.error()));
        if (saved) {
            shell.save_failure_told.store(false);
            if (const auto warning = core::store_save_warning(*saved))
                shell_log()->warn("{}", *warning);
        } else {
            shell_log()->warn("could not save the store: {}", saved.error());
            // Once per run of failures that a window can see: the user learns
            // that changes are not on disk without a toast per slider step.
            if (shell.app.get() != nullptr && !shell.save_failure_told.load()) {
                shell.save_failure_told.store(true);
                notice = fmt::format("Could not save the store: {}", saved.error());
            }
        }
    }
    if (notice) emit_notice(shell, *notice);
}

bool persist_if_due(Shell& shell, Instant now) {
    if (!shell.save_pending.load()) return false;
    bool due = false;
    {
        auto deadline = shell.save_deadline.lock();
        due = deadline->has_value() && now >= (*deadline)->due;
    }
    if (due) persist_store(shell);
    return due;
}

}  // namespace pexlor::desktop
