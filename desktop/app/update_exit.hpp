#pragma once
// The program's orderly leave around an update's installer: what Quit does,
// in the order an install needs, and the way back when the installer cannot
// start, as start-up brings the pointer, the audio include and capture up.
#include <atomic>
#include <memory>

#include "desktop/common/guarded.hpp"
#include "desktop/shell/shell.hpp"
#include "desktop/update/update_ports.hpp"

namespace pexlor::desktop {

class ProgramUpdateExit final : public UpdateExit {
public:
    // Once start-up has built the Shell; before that nothing can be installed.
    void attach(std::shared_ptr<Shell> shell) { (void)shell_.set(std::move(shell)); }

    // quitting, then the store written, then the shutdown clean-up; exits
    // are held back until exit() or resume().
    void prepare() override;
    // quitting cleared and the radar page's capture wish put back, then the
    // pointer, the audio configuration and capture as start-up sets them;
    // or, when the user chose Quit meanwhile, the exit that Quit asked for.
    void resume() override;
    // Through the application, which lets it through since quitting is set.
    void exit(int code) override;

private:
    Shell* shell() const;

    SetOnce<std::shared_ptr<Shell>> shell_;
    // audio_view_active as prepare found it.
    std::atomic<bool> audio_view_was_active_{false};
};

}  // namespace pexlor::desktop
