/*
 * Serialises update runs through one state guarded by the mutex. A request claims the state under
 * the lock and spawns its task after releasing it, and the task resets the state when its flow
 * returns.
 */
#include "desktop/update/update_runs.hpp"

#include "desktop/shell/shell_ports.hpp"

namespace pexlor::desktop {

void UpdateRuns::request_check(std::shared_ptr<AppHandle> app) {
    {
        std::lock_guard lock(mutex_);
        if (run_ != Run::none) return;
        run_ = Run::check;
    }
    // The captured shared pointer keeps this object alive until the task ends.
    app->spawn_task([self = shared_from_this(), app] { self->run_check(app); });
}

void UpdateRuns::request_install(std::shared_ptr<AppHandle> app, bool interactive) {
    {
        std::lock_guard lock(mutex_);
        switch (run_) {
            case Run::install:
                if (interactive) interactive_.store(true);
                return;
            case Run::check:
                // With nothing queued the flag may still hold an earlier install's value, so it is
                // cleared first; later requests can only raise it.
                if (!queued_app_) interactive_.store(false);
                if (interactive) interactive_.store(true);
                queued_app_ = std::move(app);
                return;
            case Run::none:
                run_ = Run::install;
                interactive_.store(interactive);
                break;
        }
    }
    app->spawn_task([self = shared_from_this(), app] { self->run_install(app); });
}

void UpdateRuns::run_check(const std::shared_ptr<AppHandle>& app) {
    check_for_update(*app, obtain_);
    std::shared_ptr<AppHandle> queued;
    {
        std::lock_guard lock(mutex_);
        queued = std::move(queued_app_);
        queued_app_.reset();
        // Going straight from check to install under the lock leaves no moment in which another
        // request could start a second run.
        run_ = queued ? Run::install : Run::none;
    }
    if (queued) run_install(queued);
}

void UpdateRuns::run_install(const std::shared_ptr<AppHandle>& app) {
    check_and_install_update(*app, interactive_, obtain_);
    std::lock_guard lock(mutex_);
    run_ = Run::none;
}

}  // namespace pexlor::desktop
