/*
 * Opens and releases the settings window and decides what a close request means. With no tray a
 * close quits; with minimize to tray on, the store is persisted and the window released; otherwise
 * the audio view is marked hidden and the process runs on. Opening and releasing both ask first
 * whether the window exists, so repeated calls neither create a second one nor destroy one twice.
 */
#include "desktop/app/config_window.hpp"

#include "desktop/app/window_log.hpp"
#include "desktop/shell/audio_engine.hpp"
#include "desktop/shell/exit_cleanup.hpp"
#include "desktop/shell/persistence.hpp"
#include "desktop/shell/publication.hpp"

namespace pexlor::desktop {
namespace {

// The store lock ends with this function, so persist_store later runs without it.
bool minimize_to_tray(Shell& shell) {
    auto store = shell.store.lock();
    return store->data.settings.minimizeToTray;
}

void hide_audio_view(WindowContext& context) {
    context.shell->audio_view_active.store(false);
    sync_audio_capture(*context.shell);
}

}  // namespace

bool main_window_exists(WindowContext& context) { return context.windows.exists(kWindowLabel); }

void create_config_window(WindowContext& context) {
    if (main_window_exists(context)) {
        context.windows.bring_forward(kWindowLabel);
        return;
    }
    WindowOptions options{.label = std::string(kWindowLabel), .title = window_title(context.app_context)};
    if (context.app_context.default_window_icon) {
        // Points at the application context's icon instead of copying it, so the context must
        // outlive the create call.
        options.icon = &*context.app_context.default_window_icon;
    } else {
        // Without its icon the window still opens: a missing icon must not hide the settings for good.
        window_log()->error("the configured default window icon is missing");
    }
    if (auto created = context.windows.create(options); !created) {
        window_log()->error("could not create the config window: {}", created.error());
        return;
    }
    window_log()->info("config window created");
    // A large library's texts take a while to encode, and the browser a while to start.
    if (context.shell && context.app) context.app->spawn_task([shell = context.shell] { prepare_profile_texts(*shell); });
}

void release_config_window(WindowContext& context) {
    // Comes before the existence check, so audio capture is synced with the hidden view even when
    // the window has already gone.
    if (context.shell) hide_audio_view(context);
    if (!main_window_exists(context)) return;
    context.windows.destroy(kWindowLabel);
    if (context.shell) release_profile_texts(*context.shell);
    window_log()->info("config window destroyed; webview released");
}

void quit_application(Shell& shell, AppHandle* app) {
    // Comes before the exit request, because on_run_event holds an exit back until quitting or
    // quit_chosen is set.
    leave_for_quit(shell);
    if (app != nullptr) app->request_exit(0);
}

void on_main_window_event(WindowContext& context, std::string_view label, WindowEvent event) {
    if (event != WindowEvent::close_requested || label != kWindowLabel || !context.shell) return;
    Shell& shell = *context.shell;
    if (shell.quitting.load()) return;
    if (!shell.tray) {
        // Nothing else could reach or quit a process without a tray.
        quit_application(shell, context.app.get());
        return;
    }
    if (minimize_to_tray(shell)) {
        persist_store(shell);
        release_config_window(context);
        return;
    }
    if (!shell.quitting.load()) hide_audio_view(context);
}

}  // namespace pexlor::desktop
