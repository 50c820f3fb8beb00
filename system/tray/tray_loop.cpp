#include "system/tray/tray_loop.hpp"

#include <utility>

#include "system/log/logging.hpp"
#include "system/tray/tray_clicks.hpp"

namespace pexlor::system {

namespace {

auto tray_log() { return log::logger("pexlor_overlay::tray"); }

// Out of line: inlined, g++ 12 takes the moved SetIcon for uninitialised.
[[gnu::noinline]] std::optional<TrayCommand> next_command(Receiver<TrayCommand>& commands) {
    return commands.try_recv();
}

}  // namespace

std::unique_ptr<TrayLoop> TrayLoop::start(TrayPlatform& platform, TrayThreadEnds ends) {
    if (auto module = platform.find_module(); !module) {
        tray_log()->error("tray: GetModuleHandleW failed: {}", module.error());
        return nullptr;
    }
    if (auto registered = platform.register_window_class(); !registered) {
        // Creating the window tells whether the class exists after all.
        tray_log()->error("tray: RegisterClassW failed: WIN32_ERROR({})", registered.error());
    }
    if (auto window = platform.create_window(); !window) {
        tray_log()->error("tray: CreateWindowExW failed: {}", window.error());
        return nullptr;
    }
    return std::unique_ptr<TrayLoop>(
        new TrayLoop(platform, std::move(ends), platform.create_icon(tray_placeholder_pixels())));
}

TrayLoop::TrayLoop(TrayPlatform& platform, TrayThreadEnds ends, std::optional<TrayIconId> icon)
    : platform_(platform), ends_(std::move(ends)), checks_(ends_.checks), icon_(icon) {}

TrayLoop::~TrayLoop() {
    if (icon_added_) platform_.delete_icon();
    if (icon_) platform_.destroy_icon(*icon_);
    platform_.destroy_window();
}

// Also after a restart of the taskbar, which forgets every icon: without
// this a copy started minimised at sign-in could have no way in.
void TrayLoop::add_icon() {
    icon_added_ = platform_.add_icon(icon_, kTrayTip);
    if (!icon_added_) tray_log()->warn("could not add the tray icon");
}

bool TrayLoop::run_pass() {
    // Everything queued is applied, also what stands behind a Shutdown.
    while (auto command = next_command(ends_.commands)) std::visit([this](auto& c) { apply(c); }, *command);
    if (quit_) return false;
    handle_clicks();
    if (platform_.wait_and_pump().taskbar_created) {
        // Also sent while our icon still stands (a DPI change): a plain add
        // would then fail and leave the icon behind at Shutdown.
        if (icon_added_) platform_.delete_icon();
        add_icon();
    }
    return true;
}

void TrayLoop::apply(const tray_command::SetChecks& command) { checks_ = command.checks; }
void TrayLoop::apply(const tray_command::SetIcon& command) { replace_icon(command); }
void TrayLoop::apply(const tray_command::Shutdown&) { quit_ = true; }

void TrayLoop::replace_icon(const tray_command::SetIcon& picture) {
    const auto pixels = tray_icon_from_rgba(picture.pixels, picture.width, picture.height);
    const auto made = pixels ? platform_.create_icon(*pixels) : std::nullopt;
    if (!made) {
        tray_log()->error("could not create the configured tray icon");
        return;
    }
    if (!icon_added_) {
        // Nothing to modify: the new picture becomes current and is shown
        // as soon as the taskbar takes an icon.
        if (icon_) platform_.destroy_icon(*icon_);
        icon_ = made;
        add_icon();
        return;
    }
    if (!platform_.modify_icon(*made)) {
        tray_log()->error("could not update the tray icon");
        platform_.destroy_icon(*made);
        return;
    }
    if (icon_) platform_.destroy_icon(*icon_);
    icon_ = made;
}

void TrayLoop::handle_clicks() {
    for (const auto click : take_tray_clicks()) {
        if (click == TrayClick::open_settings) {
            send_action(TrayAction::OpenSettings);
            continue;
        }
        const auto items = tray_menu(checks_);
        if (const auto action = tray_action_for_id(platform_.show_menu(items))) send_action(*action);
    }
}

void TrayLoop::send_action(TrayAction action) {
    (void)ends_.actions.send(action);  // dropped when the desktop side is gone
    if (ends_.notify && *ends_.notify) (*ends_.notify)();
}

void run_tray_thread(TrayPlatform& platform, TrayThreadEnds ends, Sender<std::uint32_t> started) {
    auto loop = TrayLoop::start(platform, std::move(ends));
    if (!loop) {
        started.send(0);
        return;
    }
    // The window is what the program waits for; the icon's round trip to
    // the taskbar (tens of milliseconds under Wine) is no reason to keep it waiting.
    started.send(platform.current_thread_id());
    loop->add_icon();
    while (loop->run_pass()) {
    }
}

}  // namespace pexlor::system
