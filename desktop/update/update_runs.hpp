#pragma once
// One update run at a time, so two runs never start two installers:
// - a check-only request while any run goes starts nothing;
// - a download-and-install request while another one goes starts nothing
//   and makes that run interactive when the request is;
// - one while a check-only run goes starts when that run ends.
#include <atomic>
#include <memory>
#include <mutex>

#include "desktop/shell/shell_services.hpp"
#include "desktop/update/update_flows.hpp"

namespace pexlor::desktop {

class UpdateRuns final : public UpdateRequests, public std::enable_shared_from_this<UpdateRuns> {
public:
    explicit UpdateRuns(ObtainUpdater obtain) : obtain_(std::move(obtain)) {}

    // Both return at once; a run goes on a task of the application.
    void request_check(std::shared_ptr<AppHandle> app) override;
    void request_install(std::shared_ptr<AppHandle> app, bool interactive) override;

private:
    enum class Run { none, check, install };

    void run_check(const std::shared_ptr<AppHandle>& app);
    void run_install(const std::shared_ptr<AppHandle>& app);

    ObtainUpdater obtain_;
    std::mutex mutex_;
    Run run_ = Run::none;
    // The install waiting for the check-only run; the interactive flag of the next or current install.
    std::shared_ptr<AppHandle> queued_app_;
    std::atomic<bool> interactive_{false};
};

}  // namespace pexlor::desktop
