/*
 * Runs the settings application around one task loop on the main thread, with a local host serving
 * the page to a browser window. Commands and stream changes arrive on the host's side and are
 * posted to the loop, so the window state and the commands are handled there. Other threads reach
 * the application through a handle whose shared link is cleared at shutdown. Browser streams
 * opening and closing drive the window's presence, and when the window goes, the shell decides
 * whether the program exits. The host must be started before the loop runs.
 */
#include "desktop/app/application.hpp"

#include <cstdio>
#include <mutex>
#include <utility>

#include "desktop/app/run_events.hpp"
#include "desktop/app/task_loop.hpp"
#include "desktop/app/window_log.hpp"
#include "desktop/app/window_presence.hpp"
#include "desktop/commands/dispatcher.hpp"
#include "desktop/commands/rejections.hpp"
#include "desktop/host/loopback_host.hpp"
#include "desktop/shell/shell.hpp"
#include "system/common/named_thread.hpp"
#include "system/log/logging.hpp"

namespace pexlor::desktop {
namespace {

// 8 MiB: 8 shifted left by 20 is 8,388,608 bytes.
constexpr std::size_t kContextThreadStack = 8u << 20;

// Answers empty when its task is dropped unrun (the loop ended).
struct AnswerGuard {
    AnswerSink done;
    void finish(std::optional<InvokeAnswer> answer) {
        // The sink is emptied before it is called, so only the first finish answers. The
        // destructor's call then does nothing once a real answer has been given.
        if (auto sink = std::exchange(done, nullptr)) sink(std::move(answer));
    }
    ~AnswerGuard() { finish(std::nullopt); }
};

// The application handle others hold. It outlives the application: once the
// host is gone its calls do nothing.
class HostAppHandle final : public AppHandle {
public:
    // Shared by the application and its handle, so it stays valid whichever goes first. The mutex
    // guards the two pointers; null means that side is gone. The two functions use the application
    // itself and are therefore called only from tasks on its loop.
    struct Link {
        std::mutex mutex;
        LoopbackHost* host = nullptr;
        const TaskLoop* loop = nullptr;
        std::function<void(int)> request_exit;
        std::function<void()> open_window;
    };

    explicit HostAppHandle(std::shared_ptr<Link> link) : link_(std::move(link)) {}

    void emit(std::string_view event, const nlohmann::json& payload) override {
        std::lock_guard lock(link_->mutex);
        // The lock is held through the host call, not just the null check. Otherwise the
        // application could clear the pointer and stop the host between the two. The other sending
        // methods work the same way.
        if (link_->host) link_->host->emit(event, payload);
    }
    void emit_text(std::string_view event, std::string json_text) override {
        std::lock_guard lock(link_->mutex);
        if (link_->host) link_->host->emit_text(event, json_text);
    }
    void emit_state(std::string_view event, std::shared_ptr<const StateParts> parts) override {
        std::lock_guard lock(link_->mutex);
        if (link_->host) link_->host->emit_state(event, std::move(parts));
    }
    void publish_state(std::string_view event, StateBuilder build) override {
        std::lock_guard lock(link_->mutex);
        if (link_->host) link_->host->publish_state(event, std::move(build));
    }
    bool has_listeners() const override {
        std::lock_guard lock(link_->mutex);
        return link_->host != nullptr && link_->host->stream_count() > 0;
    }
    // The task keeps its own reference to the link, so it does not depend on this handle still
    // existing when it runs.
    void request_exit(int code) override { post([link = link_, code] { link->request_exit(code); }); }
    void spawn_task(std::function<void()> task) override {
        // The task gets a thread of its own and must not touch state that belongs to the main
        // loop. If the thread cannot start, the task is lost and only a warning remains.
        auto thread = system::NamedThread::spawn("pexlor-task", system::kDefaultThreadStack, std::move(task));
        if (!thread) log::logger("pexlor_desktop")->warn("could not start a task: {}", thread.error());
    }
    void open_settings_window() override { post([link = link_] { link->open_window(); }); }

private:
    void post(TaskLoop::Task task) {
        std::lock_guard lock(link_->mutex);
        // After shutdown the task is dropped without notice, and a refusal by the loop is ignored
        // too.
        if (link_->loop) (void)link_->loop->post(std::move(task));
    }
    std::shared_ptr<Link> link_;
};

class Application final : public WindowSystem {
public:
    Application(AppRegistration registration, ApplicationPlatform& platform, AppContext context)
        : registration_(std::move(registration)), platform_(platform), context_(std::move(context)) {
        // The link keeps the address of a member and functions that capture this, so the
        // application must stay where it was built.
        link_->loop = &loop_;
        link_->request_exit = [this](int code) { exit_requested(code); };
        link_->open_window = [this] {
            auto window = window_context();
            create_config_window(window);
        };
        handle_ = std::make_shared<HostAppHandle>(link_);
    }

    ~Application() override {
        // Covers the case where start_host failed and run(), which also clears the link, was never
        // reached. The handle may live on in the shell's hands.
        std::lock_guard lock(link_->mutex);
        link_->host = nullptr;
        link_->loop = nullptr;
    }

    std::expected<void, std::string> start_host(std::string cookie_secret) {
        // Asking for the previous port keeps the page's address the same between starts where
        // possible; 0 means there is no preference.
        const auto last_port = platform_.last_host_port();
        HostConfig config{.assets = context_.assets,
                          .page_api = context_.page_api,
                          .window_title = window_title(context_),
                          .favicon = std::string(favicon_bytes()),
                          .cookie_secret = std::move(cookie_secret),
                          .preferred_port = last_port.value_or(0)};
        // These are called by the host, away from the main thread. The presence object has no
        // lock, so the stream callbacks change it only through posted tasks.
        HostCallbacks callbacks{
            .invoke = [this](std::string command, nlohmann::json args, AnswerSink done) {
                invoke(std::move(command), std::move(args), std::move(done));
            },
            .open_external = [this](std::string url) { platform_.open_external(url); },
            .stream_opened = [this] { (void)loop_.post([this] { presence_.stream_opened(); }); },
            .stream_closed = [this] {
                (void)loop_.post([this] { presence_.stream_closed(WindowPresence::Instant::clock::now()); });
            },
        };
        auto host = LoopbackHost::start(std::move(config), std::move(callbacks));
        if (!host) return std::unexpected(host.error());
        host_ = std::move(*host);
        // An empty last port compares unequal to a real one, so a first start stores its port too.
        // Getting the same port again skips the write.
        if (host_->address().port != last_port) platform_.keep_host_port(host_->address().port);
        std::lock_guard lock(link_->mutex);
        // Until this assignment the handle's events go nowhere, because the link has no host.
        link_->host = host_.get();
        return {};
    }

    int run() {
        // The setup step runs first, before any run event can be handled.
        (void)loop_.post([this] {
            auto window = window_context();
            setup_app(window, std::move(registration_.setup));
        });
        // The loop calls on_time with the current time and gets back the next moment it has to
        // wake, or nothing when no deadline is pending.
        const int code = loop_.run([this](TaskLoop::Clock::time_point now) { return on_time(now); });
        // The page is told to close while the host still works. Then the link is cleared, so no
        // handle call can reach a host that is stopping. The lock is released before stop(), which
        // would otherwise keep other threads' calls waiting.
        host_->close_windows();
        {
            std::lock_guard lock(link_->mutex);
            link_->host = nullptr;
            link_->loop = nullptr;
        }
        host_->stop();
        return code;
    }

    // WindowSystem: the window is the browser's; its page's streams say it lives.
    bool exists(std::string_view label) override {
        // While a close is being handled the streams are already gone, yet the window still has to
        // count as existing for the close handler.
        return label == kWindowLabel && (presence_.exists() || closing_);
    }
    // The title is the same one start_host gave the host for the page; both must keep coming from
    // window_title().
    void bring_forward(std::string_view) override { platform_.bring_window_forward(window_title(context_)); }
    std::expected<void, std::string> create(const WindowOptions&) override {
        // Each opening has a token of its own: the last one is spent.
        const auto url = host_->mint_launch_url();
        if (!url) return std::unexpected(url.error());
        // Presence changes only after the browser has started, so a failed launch leaves no window
        // to wait for.
        if (auto launched = platform_.launch_browser(*url); !launched) return launched;
        presence_.launched(WindowPresence::Instant::clock::now());
        return {};
    }
    void destroy(std::string_view) override {
        presence_.destroyed();
        host_->close_windows();
        // During a close, close_requested() reports the window gone itself; doing it here as well
        // would ask the shell to exit twice.
        if (!closing_) window_gone();
    }

private:
    WindowContext window_context() {
        return WindowContext{.windows = *this,
                             .app_context = context_,
                             .shell = registration_.shell,
                             .services = registration_.services,
                             .app = handle_};
    }

    // Turns elapsed time into window events. A browser that never connected is handled like a
    // closed window, so the program does not wait for it without end.
    std::optional<TaskLoop::Clock::time_point> on_time(TaskLoop::Clock::time_point now) {
        switch (presence_.tick(now)) {
            case WindowPresence::Change::none: break;
            case WindowPresence::Change::connect_failed:
                window_log()->warn("the settings window did not connect within {} s",
                                   WindowPresence::kConnectLimit.count());
                close_requested();
                break;
            case WindowPresence::Change::close_requested: close_requested(); break;
        }
        return presence_.deadline();
    }

    // The browser window has gone already, so the close cannot be refused:
    // both paths end with the window gone.
    void close_requested() {
        // The flag spans just the event handler: it makes exists() answer true and stops destroy()
        // from asking for an exit. It is cleared before window_gone(), so an exit request sees the
        // normal state.
        closing_ = true;
        auto window = window_context();
        on_main_window_event(window, kWindowLabel, WindowEvent::close_requested);
        closing_ = false;
        window_gone();
    }

    // The last window went: the shell asks to exit, which is refused unless quitting.
    void window_gone() { exit_requested(0); }

    void exit_requested(int code) {
        // Once the loop is quitting, a further request must not send the shell its exit events
        // again or replace the exit code.
        if (loop_.quitting()) return;
        // The shell may refuse here, for example to go on running without a window. Only after it
        // agrees is the final exit event sent, whose result no longer matters.
        if (!on_run_event(registration_.shell.get(), RunEvent::exit_requested)) return;
        (void)on_run_event(registration_.shell.get(), RunEvent::exit);
        loop_.quit(code);
    }

    // Runs on the host's thread: the command itself waits its turn on the main thread.
    void invoke(std::string command, nlohmann::json args, AnswerSink done) {
        // The guard is shared by the task and the failure path below. If the loop drops the task
        // unrun, the last reference goes and the destructor answers empty, so the page's request
        // is not left waiting.
        auto guard = std::make_shared<AnswerGuard>(std::move(done));
        auto task = [this, guard, command = std::move(command), args = std::move(args)]() mutable {
            guard->finish(dispatch(std::move(command), std::move(args)));
        };
        if (!loop_.post(std::move(task))) guard->finish(std::nullopt);
    }

    InvokeAnswer dispatch(std::string command, nlohmann::json args) {
        // The responder writes into this local by reference, so a command has to answer before
        // invoke_dispatcher returns. If it does not, the caller gets a failed answer with a fixed
        // text instead of none.
        std::optional<InvokeAnswer> answer;
        CommandRequest request{
            .name = command,
            .arguments = std::move(args),
            .responder = Responder([&](CommandAnswer given) {
                answer = InvokeAnswer{!given.rejected, std::move(given.value), std::move(given.value_text),
                                      std::move(given.profile_keys)};
            }),
            .app = handle_,
            .shell = registration_.shell,
            .services = registration_.services,
        };
        // An unknown name is rejected through the same responder, so it fills the answer like any
        // other refusal.
        if (!invoke_dispatcher(request)) request.responder.reject(command_not_found_error(command));
        if (!answer) return InvokeAnswer{false, "the command gave no answer"};
        return std::move(*answer);
    }

    AppRegistration registration_;
    ApplicationPlatform& platform_;
    AppContext context_;
    TaskLoop loop_;
    WindowPresence presence_;
    bool closing_ = false;
    // Declared after the loop and the presence, so it is destroyed before them; its callbacks use
    // both.
    std::unique_ptr<LoopbackHost> host_;
    std::shared_ptr<HostAppHandle::Link> link_ = std::make_shared<HostAppHandle::Link>();
    std::shared_ptr<HostAppHandle> handle_;
};

}  // namespace

// Returns the loop's exit code, or kExitBuildFailed when the context, the secret or the host
// cannot be made. The platform is kept by reference and must outlive the call.
int run_application(AppRegistration registration, ApplicationPlatform& platform) {
    std::optional<AppContext> context;
    auto thread = system::NamedThread::spawn("pexlor-context", kContextThreadStack, [&] {
        context = generate_app_context([&] { return platform.load_default_window_icon(); });
    });
    if (!thread) {
        log::logger("pexlor_desktop")->error("could not start the context thread: {}", thread.error());
        return kExitBuildFailed;
    }
    // Joining at once makes the captures by reference valid and lets the context be read below
    // without a lock. It is still empty if the thread ended without making one.
    thread->join();
    if (!context) {
        std::fputs("pexlor: creating the generated application context failed\n", stderr);
        return kExitBuildFailed;
    }
    log::logger("pexlor_desktop")->debug("start: the page's context made");

    auto cookie_secret = make_session_token();
    if (!cookie_secret) {
        log::logger("pexlor_desktop")->error("error while building Pexlor: {}", cookie_secret.error());
        return kExitBuildFailed;
    }
    Application application(std::move(registration), platform, std::move(*context));
    if (auto started = application.start_host(std::move(*cookie_secret)); !started) {
        log::logger("pexlor_desktop")->error("error while building Pexlor: {}", started.error());
        return kExitBuildFailed;
    }
    log::logger("pexlor_desktop")->debug("start: the settings host listening");
    return application.run();
}

}  // namespace pexlor::desktop
