/*
 * Connects the running application to the shell: audio frames and the application handle first,
 * then the tray icon, the window, the update request and last the bridge thread. A missing icon or
 * a bridge that does not start is logged, and the step goes on. The context's shell and app must
 * both be set, as they are used without a check.
 */
#include "desktop/app/setup_step.hpp"

#include "desktop/shell/audio_engine.hpp"
#include "desktop/shell/audio_frame_sink.hpp"
#include "desktop/shell/shell_log.hpp"
#include "system/common/named_thread.hpp"
#include "system/log/logging.hpp"

namespace pexlor::desktop {

std::expected<void, std::string> spawn_bridge_thread(BridgeContext context) {
    auto thread = system::NamedThread::spawn("pexlor-bridge", system::kDefaultThreadStack,
                                              [context = std::make_shared<BridgeContext>(std::move(context))]() mutable {
                                                  bridge_thread_main(std::move(*context));
                                              });
    if (!thread) return std::unexpected(thread.error());
    return {};  // the handle goes out of scope: the thread runs on, detached
}

void setup_app(WindowContext& context, SetupInputs inputs) {
    Shell& shell = *context.shell;
    const auto& app = context.app;

    install_audio_frame_sink(shell, app);
    (void)shell.app.set(app);
    sync_audio_capture(shell);

    if (const auto& icon = context.app_context.default_window_icon) {
        if (inputs.tray) {
            inputs.tray->set_icon(*icon);
        } else {
            shell_log()->error("could not set the tray icon because the tray is unavailable");
        }
    } else {
        log::logger("pexlor_desktop")->error("the configured default window icon is missing");
    }

    // Without a tray a minimised start would leave nothing to open the window with.
    if (!inputs.start_minimized || !inputs.tray) create_config_window(context);

    // The task holds its own copies of both pointers, so it can run after this function has
    // returned.
    app->spawn_task([services = context.services, app] { services->updates().request_install(app, false); });

    // The bridge's next update check is due one full interval from now, since the request above
    // covers start-up.
    BridgeContext bridge{
        .app_handle = app,
        .wake_rx = std::move(inputs.wake_rx),
        .next_update_check = shell.clock->now() + kUpdateCheckInterval,
        .shell = context.shell,
        .services = context.services,
        .waiter = nullptr,
    };
    // An empty spawn_bridge falls back to the real detached thread.
    const auto spawn = inputs.spawn_bridge ? inputs.spawn_bridge : spawn_bridge_thread;
    if (auto started = spawn(std::move(bridge)); !started) {
        // Without it no hotkey, tray choice or debounced save is ever handled: say so.
        log::logger("pexlor_desktop")->error("could not start the bridge thread: {}", started.error());
    }
}

}  // namespace pexlor::desktop
