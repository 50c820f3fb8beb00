#pragma once
// The system services the program plugs into the commands and the bridge.
#include <memory>

#include "desktop/app/application.hpp"
#include "desktop/shell/shell_services.hpp"
#include "desktop/update/update_runs.hpp"
#include "overlay/capture/capture_sources.hpp"

namespace pexlor::desktop {

// The native open and save dialogs (win32/file_dialogs.cpp).
std::unique_ptr<FileDialogs> make_native_file_dialogs();

// The capturable top-level windows among `windows`' (none when null).
class DesktopCaptureSources final : public CaptureSources {
public:
    explicit DesktopCaptureSources(std::shared_ptr<overlay::WindowFacts> windows) : windows_(std::move(windows)) {}
    std::vector<CaptureWindow> list_capture_sources() override;

private:
    std::shared_ptr<overlay::WindowFacts> windows_;
};

// Without a run of its own: asks change nothing.
std::shared_ptr<UpdateRequests> no_update_runs();
// Without a browser: every address is refused.
std::shared_ptr<LinkOpener> no_link_opener();

class ProgramServices final : public ShellServices {
public:
    // `windows` lists the capture sources; null lists none.
    explicit ProgramServices(std::shared_ptr<overlay::WindowFacts> windows = nullptr)
        : sources_(std::move(windows)) {}

    // Updates, one run at a time, and the help links' opener; never null.
    std::shared_ptr<UpdateRequests> update_runs = no_update_runs();
    std::shared_ptr<LinkOpener> opener = no_link_opener();

    UpdateRequests& updates() override { return *update_runs; }
    LinkOpener& links() override { return *opener; }
    // The current user's Run value (win32/program.cpp).
    std::expected<void, std::string> set_autostart(bool enabled) override;
    CaptureSources& capture_sources() override { return sources_; }
    FileDialogs& file_dialogs() override { return *dialogs_; }
    BindSoundStarter& bind_sounds() override;

private:
    std::unique_ptr<FileDialogs> dialogs_ = make_native_file_dialogs();
    DesktopCaptureSources sources_;
};

// The Windows program's services and platform (win32/program.cpp).
std::unique_ptr<StartupServices> make_program_startup();
std::unique_ptr<ApplicationPlatform> make_program_platform();

}  // namespace pexlor::desktop
