/*
 * Supplies the do-nothing defaults that ProgramServices starts with, and connects its capture
 * sources and bind sounds to the code that provides them. With the defaults in place, updates()
 * and links() have an object to return before real services are plugged in.
 */
#include "desktop/app/program_services.hpp"

#include "desktop/app/program_sounds.hpp"

namespace pexlor::desktop {

namespace {

struct NoUpdateRuns final : UpdateRequests {
    void request_check(std::shared_ptr<AppHandle>) override {}
    void request_install(std::shared_ptr<AppHandle>, bool) override {}
};

struct NoLinkOpener final : LinkOpener {
    std::expected<void, std::string> open_url(const std::string&) override {
        return std::unexpected(std::string("no opener in this build"));
    }
};

}  // namespace

std::shared_ptr<UpdateRequests> no_update_runs() { return std::make_shared<NoUpdateRuns>(); }
std::shared_ptr<LinkOpener> no_link_opener() { return std::make_shared<NoLinkOpener>(); }

std::vector<CaptureWindow> DesktopCaptureSources::list_capture_sources() {
    std::vector<CaptureWindow> windows;
    // Without window facts the result is an empty list, not an error.
    if (!windows_) return windows;
    for (auto& source : overlay::list_capture_sources(*windows_))
        windows.push_back({std::move(source.title), source.hwnd});
    return windows;
}

BindSoundStarter& ProgramServices::bind_sounds() { return program_bind_sounds(); }

}  // namespace pexlor::desktop
