/*
 * Supplies the Windows side of the program and starts it. run_program builds the start-up
 * services, the platform and the command services, then passes them to app_main, which gets the
 * window application as a callback. The update exit is created first without a Shell and receives
 * it inside that callback, just before the application runs. Browser starts and help links share
 * the same environment override and process launcher. When app_main returns, sounds are closed,
 * logs are flushed and the tray is shut down as the locals go.
 */
#include <windows.h>
#include <shellapi.h>

#include "core/common/utf16.hpp"
#include "core/store/data_paths.hpp"
#include "core/store/platform_files.hpp"
#include "desktop/app/about.hpp"
#include "desktop/app/browser_command.hpp"
#include "desktop/app/crash_hook.hpp"
#include "desktop/app/host_port_file.hpp"
#include "desktop/app/program_services.hpp"
#include "desktop/app/program_sounds.hpp"
#include "desktop/app/program_updates.hpp"
#include "desktop/app/run.hpp"
#include "desktop/app/system_services.hpp"
#include "desktop/app/update_exit.hpp"
#include "desktop/app/window_log.hpp"
#include "desktop/audio/apo_ports.hpp"
#include "desktop/update/system_update_ports.hpp"
#include "system/autostart/autostart.hpp"
#include "system/common/system_error.hpp"
#include "system/cursor/system_cursor.hpp"
#include "system/log/logging.hpp"
#include "overlay/capture/win32/window_facts.hpp"

namespace pexlor::desktop {
namespace {

// Mostly forwards to the system and overlay modules. Its own state is the tray, kept so that the
// destructor can end it, and one window-facts object that each caller shares.
class ProgramStartup final : public StartupServices {
public:
    std::shared_ptr<SwitchSoundPort> switch_sounds() override { return program_switch_sounds(); }
    void set_dpi_awareness() override {
        // Looked up by name: the declaration is newer than the headers.
        using SetContext = BOOL(WINAPI*)(HANDLE);
        // GetModuleHandleW takes no reference on the module, so there is nothing to free. On a
        // Windows without the function the lookup gives null and the process keeps the awareness
        // it has.
        const auto user32 = GetModuleHandleW(L"user32.dll");
        const auto set = user32 ? reinterpret_cast<SetContext>(
                                      reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")))
                                : nullptr;
        if (set != nullptr) (void)set(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4)));  // per monitor, v2
    }
    void install_crash_hook() override {
        // The qualified name is needed: unqualified, the call would find this member function
        // instead of the free one. The callback puts the system cursor back when the program
        // crashes.
        pexlor::desktop::install_crash_hook([] { system::system_cursor_service().restore_cursor_on_panic(); });
    }
    std::expected<bool, std::string> restore_system_cursor() override {
        return system::system_cursor_service().restore_system_cursor();
    }
    std::shared_ptr<PointerPort> pointer_service() override {
        return cursor_service_pointer(system::system_cursor_service());
    }
    std::expected<overlay::OverlayHandle, std::string> spawn_overlay(overlay::OverlayNotify notify) override {
        return overlay::spawn_overlay(std::move(notify));
    }
    audio::ApoPorts apo_ports() override { return audio::system_apo_ports(); }

    InstanceStatus acquire_single_instance() override {
        return startup_instance_status(system::acquire_single_instance_with(system::system_instance_ports()));
    }
    bool hand_off_to_running_instance() override {
        return system::activate_running_instance_with(*system::system_instance_ports());
    }
    void apply_autostart(bool enabled) override {
        system::apply_autostart_with(*system::system_autostart_ports(), enabled);
    }
    std::expected<std::shared_ptr<TrayService>, std::string> spawn_tray(overlay::OverlayNotify notify,
                                                                        TrayChecks checks) override {
        auto handle = system::spawn_tray(std::move(notify), checks);
        if (!handle) return std::unexpected(std::move(handle.error()));
        // Shared with the caller, while the copy kept here serves the destructor. When spawning
        // fails, tray_ stays empty and the destructor has nothing to shut down.
        tray_ = std::make_shared<TrayThreadService>(std::move(*handle));
        return tray_;
    }

    // The process ends by ExitProcess, which would leave the icon standing
    // in the notification area until the pointer passes over it.
    ~ProgramStartup() override {
        if (tray_) tray_->shutdown();
    }

    std::shared_ptr<overlay::WindowFacts> window_facts() override { return windows_; }

private:
    std::shared_ptr<TrayThreadService> tray_;
    std::shared_ptr<overlay::WindowFacts> windows_ = std::make_shared<overlay::win32::Win32WindowFacts>();
};

class ProgramPlatform final : public ApplicationPlatform {
public:
    // Gives the program's own icon as RGBA pixels, or nothing when it cannot be loaded or read.
    std::optional<WindowIcon> load_default_window_icon() override {
        int side = GetSystemMetrics(SM_CXICON);
        // GetSystemMetrics reports failure as 0, which would make an empty image.
        if (side < 1) side = 32;
        const HICON icon = static_cast<HICON>(
            LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(32512), IMAGE_ICON, side, side, LR_DEFAULTCOLOR));
        if (icon == nullptr) return std::nullopt;
        auto pixels = icon_pixels(icon, side);
        // Loaded without LR_SHARED, so the icon belongs to this function. It is destroyed only
        // after its pixels have been copied out.
        DestroyIcon(icon);
        return pixels;
    }

    // Tries the browser named in the environment, then Edge, then the default browser. A named
    // browser that fails to start is reported at once, without trying the others. Success means
    // that a program was started, not that the page has loaded.
    std::expected<void, std::string> launch_browser(const std::string& url) override {
        const auto arguments = browser_arguments(url, browser_profile_dir(core::data_dir()));
        if (const auto program = environment(kBrowserVariable)) return run_program_named(*program, arguments);
        const auto edge =
            ShellExecuteW(nullptr, L"open", L"msedge", core::utf8_to_wide(arguments).c_str(), nullptr, SW_SHOWNORMAL);
        // ShellExecuteW returns a number dressed as a handle: above 32 is success, 32 and below
        // are error codes.
        if (reinterpret_cast<INT_PTR>(edge) > 32) return {};
        // Without Edge: the default browser, as a tab.
        const auto fallback =
            ShellExecuteW(nullptr, L"open", core::utf8_to_wide(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        if (reinterpret_cast<INT_PTR>(fallback) > 32) return {};
        return std::unexpected("could not open a browser (shell error " +
                               std::to_string(reinterpret_cast<INT_PTR>(fallback)) + ")");
    }

    void bring_window_forward(const std::string& title) override {
        // Matches the exact title of a top-level window of any class. When there is none, the call
        // does nothing.
        const HWND window = FindWindowW(nullptr, core::utf8_to_wide(title).c_str());
        if (window == nullptr) return;
        // SW_SHOW makes a hidden window visible and SW_RESTORE brings back a minimised one.
        // Windows may still refuse the foreground change, and that result is not checked.
        ShowWindow(window, SW_SHOW);
        ShowWindow(window, SW_RESTORE);
        SetForegroundWindow(window);
    }

    // Empty when the file cannot be read or its text does not parse as a port, so a first run
    // looks the same as a damaged file.
    std::optional<unsigned> last_host_port() override {
        const auto text = core::platform::read_file(host_port_path(core::data_dir()));
        return text ? parse_host_port(*text) : std::nullopt;
    }

    void keep_host_port(unsigned port) override {
        const auto folder = core::data_dir();
        (void)core::platform::create_folders(folder);
        // A failure is only logged. The folder's own result is dropped above because a missing
        // folder shows up here as a failed write.
        if (auto kept = core::platform::replace_file(host_port_path(folder), std::to_string(port)); !kept) {
            window_log()->warn("could not keep the settings host's port: {}", kept.error().message);
        }
    }

    void open_external(const std::string& url) override {
        const auto result =
            ShellExecuteW(nullptr, L"open", core::utf8_to_wide(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        if (reinterpret_cast<INT_PTR>(result) <= 32) {
            window_log()->warn("could not open {} (shell error {})", url, reinterpret_cast<INT_PTR>(result));
        }
    }

    // An unset variable and one set to an empty text both give nothing, so an empty value switches
    // an override off.
    static std::optional<std::string> environment(std::string_view name) {
        const auto key = core::utf8_to_wide(name);
        // Asked without a buffer, the call returns the size including the terminating null; with
        // one, it returns the length without it. For "abc" that is 4, then 3, so the resize below
        // drops the terminator.
        const DWORD size = GetEnvironmentVariableW(key.c_str(), nullptr, 0);
        if (size == 0) return std::nullopt;
        std::wstring value(size, L'\0');
        value.resize(GetEnvironmentVariableW(key.c_str(), value.data(), size));
        if (value.empty()) return std::nullopt;
        return core::wide_to_utf8_lossy(value);
    }

    // Starts the program without waiting for it. An error tells that the process could not be
    // created; what happens to it later is not seen here.
    static std::expected<void, std::string> run_program_named(const std::string& program, const std::string& arguments) {
        // Kept in a writable local string because CreateProcessW may change the command line in
        // place.
        auto line = core::utf8_to_wide(command_line(program, arguments));
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process{};
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
            return std::unexpected(system::last_system_error("CreateProcessW " + program));
        }
        // Closing the handles leaves the new process running; keeping them would leak two handles
        // per start.
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return {};
    }

private:
    // Reads the icon's colour bitmap into a tightly packed square of side by side pixels, four
    // bytes each: a side of 32 takes 4096 bytes.
    static std::optional<WindowIcon> icon_pixels(HICON icon, int side) {
        ICONINFO info{};
        if (!GetIconInfo(icon, &info)) return std::nullopt;
        WindowIcon result{.rgba = std::vector<std::uint8_t>(std::size_t(side) * side * 4),
                          .width = static_cast<std::uint32_t>(side),
                          .height = static_cast<std::uint32_t>(side)};
        BITMAPINFO format{};
        // The negative height asks for the top row first; a positive one would deliver the image
        // upside down. Rows of 32-bit pixels need no padding, so they fill the buffer exactly.
        format.bmiHeader = {.biSize = sizeof(BITMAPINFOHEADER), .biWidth = side, .biHeight = -side, .biPlanes = 1,
                            .biBitCount = 32, .biCompression = BI_RGB};
        const HDC screen = GetDC(nullptr);
        const int rows = GetDIBits(screen, info.hbmColor, 0, side, result.rgba.data(), &format, DIB_RGB_COLORS);
        ReleaseDC(nullptr, screen);
        // GetIconInfo made both bitmaps for the caller. They are deleted before the row count is
        // checked, so a failed read frees them as well.
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        if (rows != side) return std::nullopt;
        // Windows delivers blue, green, red, alpha. Swapping the first and third byte of each
        // pixel gives the RGBA order that WindowIcon holds.
        for (std::size_t i = 0; i < result.rgba.size(); i += 4) std::swap(result.rgba[i], result.rgba[i + 2]);
        return result;
    }
};

// PEXLOR_BROWSER stands in for every browser the program starts, help links included.
class BrowserLinks final : public LinkOpener {
public:
    std::expected<void, std::string> open_url(const std::string& url) override {
        // The quotes keep the address one argument on the command line.
        if (const auto program = ProgramPlatform::environment(kBrowserVariable))
            return ProgramPlatform::run_program_named(*program, "\"" + url + "\"");
        return shell_open(url, "");
    }
};

}  // namespace

std::expected<void, std::string> ProgramServices::set_autostart(bool enabled) {
    return system::set_autostart_with(*system::system_autostart_ports(), enabled);
}

std::unique_ptr<StartupServices> make_program_startup() { return std::make_unique<ProgramStartup>(); }
std::unique_ptr<ApplicationPlatform> make_program_platform() { return std::make_unique<ProgramPlatform>(); }

int run_program() {
    log::init_logging_from_environment();
    log::logger("pexlor_desktop")->info("{} {} starting", kProgramName, kProgramVersion);
    // Stateless queries: start-up's copy goes to the Shell, this one to the commands.
    auto services = std::make_shared<ProgramServices>(std::make_shared<overlay::win32::Win32WindowFacts>());
    // These locals must outlive app_main: the callback below captures by reference and uses the
    // platform and the update exit.
    auto startup = make_program_startup();
    auto platform = make_program_platform();
    auto update_exit = std::make_shared<ProgramUpdateExit>();
    // The update exit goes in before it has a Shell. Until attach has run, its calls find none and
    // return without doing anything.
    services->update_runs = make_program_updates({make_winhttp_client(), make_shell_installer(), update_exit},
                                             ProgramPlatform::environment(kUpdateEndpointVariable));
    services->opener = std::make_shared<BrowserLinks>();
    StartupEnvironment environment{
        .startup = *startup,
        .services = services,
        .store_ports = core::system_store_ports(),
        .run_application = [&](AppRegistration registration) {
            // Has to come before the move in the next line, which would leave registration.shell
            // empty.
            update_exit->attach(registration.shell);
            return run_application(std::move(registration), *platform);
        },
    };
    const int code = app_main(environment);
    // An audio stream still open when the process exits meets the system's
    // audio teardown from the stream's own threads, which can crash the exit.
    close_program_sounds();
    // Comes after the sounds are closed, so that anything logged while closing them is written out
    // too.
    spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& logger) { logger->flush(); });
    return code;
}

}  // namespace pexlor::desktop
