/*
 * Drives the desktop shell from lines of JSON and prints what happens as one JSON object per line.
 * The calling thread reads the input: commands go straight to the dispatcher, while overlay events
 * and tray actions are queued and the bridge thread is woken for them. The window, tray, dialogs,
 * pointer, opener and update ports given to the shell report to one shared Output, which keeps
 * lines from different threads whole. When the input ends, spawned tasks are joined before a Quit
 * is queued, and the code of the exit request becomes the result.
 */
#include "tools/command_harness/harness.hpp"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/json/reader.hpp"
#include "core/builtin/builtin_library.hpp"
#include "core/store/data_paths.hpp"
#include "core/store/platform_files.hpp"
#include "core/store/store_file.hpp"
#include "desktop/app/app_config.hpp"
#include "desktop/commands/dispatcher.hpp"
#include "desktop/commands/rejections.hpp"
#include "desktop/shell/apo_control.hpp"
#include "desktop/shell/bridge.hpp"
#include "desktop/shell/message_names.hpp"
#include "desktop/shell/publication.hpp"
#include "desktop/shell/shell_builder.hpp"
#include "desktop/shell/shell_payloads.hpp"
#include "desktop/update/update_runs.hpp"
#include "system/log/logging.hpp"
#include "tools/command_harness/harness_apo.hpp"

namespace pexlor::tools {

namespace {

using desktop::AppHandle;
using desktop::TrayAction;

// One line per thing that happens, whichever thread it happens on.
class Output {
public:
    explicit Output(std::ostream& stream) : stream_(stream) {}

    // The lock covers both write and flush, so lines from two threads never mix and a reader gets
    // each one at once. Invalid UTF-8 is replaced, where the default handler would throw.
    void line(const nlohmann::json& value) {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        stream_ << value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n' << std::flush;
    }
    // {"<key>":<value>} or {"event":<name>,"payload":<value>} with a value the
    // program already encoded: written as it is, so a large state or answer
    // is not read back and encoded again here.
    void text_line(std::string_view head, const desktop::TextPieces& value) {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        // The head already holds the opening brace and the key, so only the closing brace is
        // added: {"answer": followed by the piece 5 becomes {"answer":5}.
        stream_ << head;
        for (const auto& span : value.spans()) stream_ << span.text;
        stream_ << "}\n" << std::flush;
    }
    // What the program does after its exit (the overlay's Quit) is not part of the run.
    void close() {
        // Taking the lock lets a line in progress finish; later lines are dropped silently.
        std::lock_guard lock(mutex_);
        closed_ = true;
    }

private:
    std::mutex mutex_;
    std::ostream& stream_;
    bool closed_ = false;
};

// The name goes through dump to be quoted and escaped. The object is left open, since text_line
// writes the value and the last brace.
std::string event_head(std::string_view event) {
    return R"({"event":)" + nlohmann::json(event).dump() + R"(,"payload":)";
}

// Turns the shell's events into lines, runs its tasks on real threads and keeps the exit code for
// the thread blocked in wait_for_exit.
class HarnessApp final : public AppHandle {
public:
    explicit HarnessApp(Output& output) : output_(output) {}

    void emit(std::string_view event, const nlohmann::json& payload) override {
        output_.line({{"event", event}, {"payload", payload}});
    }
    void emit_text(std::string_view event, std::string json_text) override {
        output_.text_line(event_head(event), desktop::TextPieces(std::move(json_text)));
    }
    // Each state is printed in full, so a line can be read without the ones before it.
    void emit_state(std::string_view event, std::shared_ptr<const desktop::StateParts> parts) override {
        output_.text_line(event_head(event), desktop::whole_state_pieces(*parts));
    }
    void request_exit(int code) override {
        // Printed before the code is stored: once the code is set, the waiting thread may go on
        // towards closing the output, and this line could be lost.
        output_.line({{"exit", code}});
        std::lock_guard lock(mutex_);
        exit_code_ = code;
        exited_.notify_all();
    }
    void spawn_task(std::function<void()> task) override {
        std::lock_guard lock(mutex_);
        tasks_.emplace_back(std::move(task));
    }
    // Before the Quit, so every task's lines are part of the run.
    void join_tasks() {
        // The list is swapped out and joined without the mutex, because a running task may itself
        // call spawn_task, which needs it. The loop then looks again: if task A spawns B, the
        // first pass joins A, the next joins B, and the one after finds the list empty and
        // returns.
        for (;;) {
            std::vector<std::thread> tasks;
            {
                std::lock_guard lock(mutex_);
                tasks.swap(tasks_);
            }
            if (tasks.empty()) return;
            for (auto& task : tasks) task.join();
        }
    }
    void open_settings_window() override {}

    int wait_for_exit() {
        std::unique_lock lock(mutex_);
        // The predicate covers an exit requested before this wait began, when the notification has
        // already passed, and spurious wake-ups.
        exited_.wait(lock, [&] { return exit_code_.has_value(); });
        return *exit_code_;
    }

private:
    // Not owned. run_command_harness declares its Output before everything that refers to it, so
    // it is destroyed last.
    Output& output_;
    std::mutex mutex_;
    std::condition_variable exited_;
    std::optional<int> exit_code_;
    std::vector<std::thread> tasks_;
};

// Checks are printed as an array in the order crosshair, magnifier, audioRadar. Actions come from
// the input thread through queue and leave one at a time, oldest first, through try_action, which
// never waits.
class HarnessTray final : public desktop::TrayPort {
public:
    explicit HarnessTray(Output& output) : output_(output) {}

    void set_checks(desktop::TrayChecks checks) override {
        output_.line({{"tray", {checks.crosshair, checks.magnifier, checks.audioRadar}}});
    }
    std::optional<TrayAction> try_action() override {
        std::lock_guard lock(mutex_);
        if (actions_.empty()) return std::nullopt;
        const auto action = actions_.front();
        actions_.pop_front();
        return action;
    }
    void queue(TrayAction action) {
        std::lock_guard lock(mutex_);
        actions_.push_back(action);
    }

private:
    Output& output_;
    std::mutex mutex_;
    std::deque<TrayAction> actions_;
};

// Dialogs answer from the queue the input fills ({"dialogAnswer": path or
// null}); with nothing queued a dialog is cancelled. Each shown is printed.
class HarnessDialogs final : public desktop::FileDialogs {
public:
    explicit HarnessDialogs(Output& output) : output_(output) {}

    std::optional<std::filesystem::path> open_file(const desktop::OpenFileDialog& dialog) override {
        output_.line({{"dialog", {{"kind", "open"}, {"title", dialog.title}, {"filters", filters_json(dialog.filters)}}}});
        return next_answer();
    }
    std::optional<std::filesystem::path> save_file(const desktop::SaveFileDialog& dialog) override {
        output_.line({{"dialog",
                       {{"kind", "save"}, {"title", dialog.title}, {"filters", filters_json(dialog.filters)}, {"name", dialog.file_name}}}});
        return next_answer();
    }
    void queue(std::optional<std::string> answer) {
        std::lock_guard lock(mutex_);
        answers_.push_back(std::move(answer));
    }

private:
    static nlohmann::json filters_json(const std::vector<desktop::FileFilter>& filters) {
        // Starts as an explicit array so that a dialog without filters prints [] and not null.
        auto list = nlohmann::json::array();
        for (const auto& filter : filters) list.push_back({{"name", filter.name}, {"extensions", filter.extensions}});
        return list;
    }
    // A queued null uses up one dialog, unlike an empty queue, which cancels without using
    // anything. After null and then "a.png", the first dialog is cancelled and the second gets
    // a.png. Open and save dialogs draw from the same queue.
    std::optional<std::filesystem::path> next_answer() {
        std::lock_guard lock(mutex_);
        if (answers_.empty()) return std::nullopt;
        auto answer = std::move(answers_.front());
        answers_.pop_front();
        if (!answer) return std::nullopt;
        return core::platform::native_path(*answer);
    }

    Output& output_;
    std::mutex mutex_;
    std::deque<std::optional<std::string>> answers_;
};

// The system pointer, printed instead of set: {"pointer": "apply", ...} with
// the picture's size, frame count and hotspot, or {"pointer": "restore"}.
class HarnessPointer final : public desktop::PointerPort {
public:
    explicit HarnessPointer(Output& output) : output_(output) {}

    bool custom_cursor_active() override { return active_; }
    std::expected<void, std::string> apply_custom_cursor(const system::CursorPayload& payload) override {
        output_.line({{"pointer", "apply"},
                      {"size", payload.width},
                      {"frames", payload.frames.size()},
                      {"hotspot", {payload.hotspot_x, payload.hotspot_y}}});
        active_ = true;
        return {};
    }
    // The exchange reads and clears the flag in one step, so after one apply the first restore
    // returns true and a second returns false. The line is printed either way.
    std::expected<bool, std::string> restore_system_cursor() override {
        output_.line({{"pointer", "restore"}});
        return active_.exchange(false);
    }
    // Default metrics, so a run does not depend on the pointer settings of the machine.
    system::CursorMetrics read_cursor_metrics() override { return {}; }

private:
    Output& output_;
    std::atomic<bool> active_ = false;
};

// The overlay handle wakes its thread after every send through a plain
// function; here the wake prints what was sent.
struct OverlayWatch {
    Output* output = nullptr;
    system::Receiver<overlay::OverlayCommand> commands;
    // Held while draining and printing, so wakes from several threads print the commands in the
    // order they were queued.
    std::mutex mutex;
};
// The wake gets only a number, so it finds its watch through this pointer. It must be set before
// the first send and stay set until the last, as print_sent_commands does not test it for null.
OverlayWatch* g_overlay_watch = nullptr;

void print_sent_commands(std::uint32_t) {
    std::lock_guard lock(g_overlay_watch->mutex);
    // Empties the channel instead of taking one command per wake: if two sends come close
    // together, the first wake may print both and the second finds nothing.
    while (auto command = g_overlay_watch->commands.try_recv())
        g_overlay_watch->output->line({{"overlay", desktop::overlay_command_name(*command)}});
}

// Every check is answered 204: nothing is offered, and nothing leaves the machine.
class NothingOffered final : public desktop::HttpClient {
public:
    // The head is the whole reply: no body follows, the receiver's result is ignored and the
    // request counts as successful.
    std::expected<void, std::string> get(const desktop::HttpGet&, const desktop::HttpReceiver& receiver) override {
        (void)receiver.head({204, std::nullopt});
        return {};
    }
};

// Each step that would create, write or open something fails with a text, so an update that got
// this far would end in an error and leave the disk untouched.
class NoInstaller final : public desktop::InstallerPort {
public:
    std::expected<std::string, std::string> make_private_folder() override {
        return std::unexpected("the harness starts no installer");
    }
    std::expected<void, std::string> write_new_file(const std::string&, std::span<const std::uint8_t>) override {
        return std::unexpected("the harness starts no installer");
    }
    std::string system_folder() override { return {}; }
    std::expected<void, std::string> open(const std::string&, const std::string&) override {
        return std::unexpected("the harness starts no installer");
    }
};

// Here exit only prints. Unlike HarnessApp::request_exit it stores no code, so it does not release
// wait_for_exit.
class PrintedExit final : public desktop::UpdateExit {
public:
    explicit PrintedExit(Output& output) : output_(output) {}
    void prepare() override { output_.line({{"prepare", true}}); }
    void resume() override { output_.line({{"resume", true}}); }
    void exit(int code) override { output_.line({{"exit", code}}); }

private:
    Output& output_;
};

// A sound bind's playing is printed, never heard: {"playBindSound": the file's name}.
class PrintedBindSounds final : public desktop::BindSoundStarter {
public:
    explicit PrintedBindSounds(Output& output) : output_(output) {}
    // Only the file name is printed, which keeps the folder of the run out of the output; the
    // second argument is dropped.
    void spawn_sound_file(std::string path, float) override {
        output_.line({{"playBindSound", core::platform::native_path(path).filename().string()}});
    }

private:
    Output& output_;
};

// The opener prints what it opens; `{"openerFails": text}` makes it fail with that text.
class HarnessServices final : public desktop::ShellServices, desktop::LinkOpener, desktop::CaptureSources {
public:
    HarnessServices(Output& output, std::shared_ptr<desktop::UpdateRuns> runs)
        : dialogs(output), output_(output), sounds_(output), runs_(std::move(runs)) {}

    desktop::FileDialogs& file_dialogs() override { return dialogs; }
    desktop::BindSoundStarter& bind_sounds() override { return sounds_; }

    desktop::UpdateRequests& updates() override { return *runs_; }
    desktop::LinkOpener& links() override { return *this; }
    desktop::CaptureSources& capture_sources() override { return *this; }
    std::expected<void, std::string> open_url(const std::string& url) override {
        // The lock guards the error text, which the input thread can change while a command is
        // opening a link. A failing call prints no "open" line.
        std::lock_guard lock(mutex_);
        if (opener_error_) return std::unexpected(*opener_error_);
        output_.line({{"open", url}});
        return {};
    }
    // No Run value and no desktop windows here: the entry is taken as written, the list is empty.
    std::expected<void, std::string> set_autostart(bool) override { return {}; }
    std::vector<desktop::CaptureWindow> list_capture_sources() override { return {}; }
    // The error stays for every later open_url until it is replaced; nullopt makes opening succeed
    // again.
    void set_opener_error(std::optional<std::string> error) {
        std::lock_guard lock(mutex_);
        opener_error_ = std::move(error);
    }

    // Public so that the input loop can queue answers directly.
    HarnessDialogs dialogs;

private:
    Output& output_;
    PrintedBindSounds sounds_;
    std::shared_ptr<desktop::UpdateRuns> runs_;
    std::mutex mutex_;
    std::optional<std::string> opener_error_;
};

std::shared_ptr<desktop::UpdateRuns> harness_update_runs(Output& output) {
    desktop::UpdaterPorts ports{std::make_shared<NothingOffered>(), std::make_shared<NoInstaller>(),
                                std::make_shared<PrintedExit>(output)};
    // The ports are captured by value as shared pointers, so each updater this callable creates
    // uses the same three objects. The configuration is read when the callable runs, not here.
    return std::make_shared<desktop::UpdateRuns>([ports] {
        const auto config = desktop::app_config();
        return desktop::Updater::create(config.plugins["updater"], config.version, ports);
    });
}

// As start-up does: load, migrate, save; a problem is logged and the run goes on.
core::Store open_store() {
    auto load = core::load_store(core::store_file_path());
    auto log = log::logger("pexlor_desktop");
    if (auto warning = core::store_load_warning(load)) log->warn("{}", *warning);
    // Works on the loaded data in place, so the save below writes the result of the migration.
    if (auto migrated = core::ensure_default_profiles(load.store.data); !migrated)
        log->error("{}", migrated.error());
    if (auto saved = core::save_store(load.store); !saved) log->warn("could not save the store: {}", saved.error());
    // The store is a member of a local, which a plain return would copy; the move avoids that.
    return std::move(load.store);
}

// The name selects the event, then "id" or "text" fills the one field that event can take. A
// missing field or one that is not text leaves the event's default, and a field meant for another
// event is ignored. The caller must have checked that "overlayEvent" is text, or get throws.
std::optional<overlay::OverlayEvent> event_from(const nlohmann::json& line) {
    auto event = desktop::overlay_event_named(line["overlayEvent"].get<std::string>());
    if (!event) return std::nullopt;
    if (auto* bind = std::get_if<overlay::event::BindTriggered>(&*event))
        if (line.contains("id") && line["id"].is_string()) bind->id = line["id"].get<std::string>();
    if (auto* notice = std::get_if<overlay::event::Notice>(&*event))
        if (line.contains("text") && line["text"].is_string()) notice->text = line["text"].get<std::string>();
    return event;
}

}  // namespace

// Maps each command name to a list of [key, kind] pairs, with [] for a command without arguments.
// The arguments keep their order in the table, while the JSON object sorts the names.
nlohmann::json command_table_json() {
    auto table = nlohmann::json::object();
    for (const auto& command : desktop::command_table()) {
        auto arguments = nlohmann::json::array();
        for (const auto& argument : command.arguments)
            arguments.push_back({argument.key, desktop::argument_kind_name(argument.kind)});
        table[std::string(command.name)] = std::move(arguments);
    }
    return table;
}

int run_command_harness(std::istream& input, std::ostream& stream) {
    Output output(stream);
    auto app = std::make_shared<HarnessApp>(output);
    auto tray = std::make_shared<HarnessTray>(output);
    auto services = std::make_shared<HarnessServices>(output, harness_update_runs(output));

    auto [command_sender, command_receiver] = system::make_channel<overlay::OverlayCommand>();
    auto [event_sender, event_receiver] = system::make_channel<overlay::OverlayEvent>();
    OverlayWatch watch{&output, std::move(command_receiver), {}};
    // Set before the shell is built, because a send through the overlay handle calls
    // print_sent_commands, which reads this pointer.
    g_overlay_watch = &watch;
    auto [wake_sender, wake_receiver] = system::make_channel<desktop::Wake>();

    HarnessApo apo([&output](const nlohmann::json& line) { output.line(line); });
    auto shell = desktop::ShellBuilder(open_store())
                     // A thread id of its own so the handle calls the wake after each send.
                     .overlay(overlay::OverlayHandle(std::move(command_sender), std::move(event_receiver),
                                                     std::nullopt, 1, print_sent_commands))
                     .bridge_wake(wake_sender)
                     .tray(tray)
                     .apo(apo.ports())
                     .pointer(std::make_shared<HarnessPointer>(output))
                     .build();
    desktop::record_switch_baseline(*shell);
    // Whatever the resync sends is printed here, before any input line is read.
    desktop::resync_overlay(*shell);
    shell->app.set(app);

    // The update time lies one whole interval ahead on the shell's own clock, so it is not already
    // due when the bridge starts.
    desktop::BridgeContext context{app, std::move(wake_receiver),
                                   shell->clock->now() + desktop::kUpdateCheckInterval, shell, services,
                                   desktop::steady_wake_waiter()};
    std::thread bridge(desktop::bridge_thread_main, std::move(context));

    std::string text;
    while (std::getline(input, text)) {
        // Including \r lets blank lines of input with Windows line ends be skipped too.
        if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
        auto parsed = core::json::parse_value(text);
        // A bad line costs one "rejected" line and the run goes on. Broken JSON prints the
        // parser's error, while valid JSON such as [1] prints the text about objects.
        if (!parsed || !parsed->is_object()) {
            output.line({{"rejected", parsed ? std::string("a line must be a JSON object") : parsed.error()}});
            continue;
        }
        const auto& line = *parsed;
        // The keys are tried in this order and the first match wins, so a line with both "command"
        // and "trayAction" runs only the command. A key with the wrong type falls through:
        // {"command": 5} alone ends at the last branch.
        if (line.contains("command") && line["command"].is_string()) {
            desktop::CommandRequest request{line["command"].get<std::string>(),
                                            line.contains("args") ? line["args"] : nlohmann::json::object(),
                                            desktop::Responder([&](desktop::CommandAnswer answer) {
                                                const char* key = answer.rejected ? "rejected" : "answer";
                                                // An answer that is already encoded is written as it
                                                // stands; otherwise the JSON value is encoded by
                                                // line. Both give the same shape, with "answer" or
                                                // "rejected" as the key.
                                                if (answer.value_text) {
                                                    output.text_line(std::string(R"({")") + key + R"(":)",
                                                                     *answer.value_text);
                                                } else {
                                                    output.line({{key, answer.value}});
                                                }
                                            }),
                                            app, shell, services};
            // False means that no command has this name, so the rejection is sent from here
            // through the same responder and prints like any other.
            if (!desktop::invoke_dispatcher(request))
                request.responder.reject(desktop::command_not_found_error(request.name));
        } else if (line.contains("apoInstall") && line["apoInstall"].is_string()) {
            // The install is changed first, so that the refresh reads the new one.
            apo.set_install(line["apoInstall"].get<std::string>());
            desktop::refresh_apo_status(*shell);
        } else if (line.contains("programFiles") && line["programFiles"].is_string()) {
            apo.set_program_files(line["programFiles"].get<std::string>());
        } else if (line.contains("openerFails")) {
            // Any value that is not text, such as null, clears the error.
            const auto& error = line["openerFails"];
            services->set_opener_error(error.is_string() ? std::optional(error.get<std::string>()) : std::nullopt);
        } else if (line.contains("overlayEvent") && line["overlayEvent"].is_string()) {
            auto event = event_from(line);
            if (!event) {
                output.line({{"rejected", "unknown overlay event " + line["overlayEvent"].get<std::string>()}});
                continue;
            }
            // Sent before the wake: a bridge woken first could find the channel empty and go back
            // to waiting. The tray action below keeps the same order.
            event_sender.send(std::move(*event));
            desktop::notify_bridge(wake_sender);
        } else if (line.contains("trayAction") && line["trayAction"].is_string()) {
            auto action = desktop::tray_action_named(line["trayAction"].get<std::string>());
            if (!action) {
                output.line({{"rejected", "unknown tray action " + line["trayAction"].get<std::string>()}});
                continue;
            }
            tray->queue(*action);
            desktop::notify_bridge(wake_sender);
        } else if (line.contains("dialogAnswer") && (line["dialogAnswer"].is_string() || line["dialogAnswer"].is_null())) {
            // Null is queued as an answer of its own. An answer must be queued before the command
            // whose dialog is to take it, since a dialog does not wait for one.
            services->dialogs.queue(line["dialogAnswer"].is_string() ? std::optional(line["dialogAnswer"].get<std::string>())
                                                                     : std::nullopt);
        } else {
            output.line({{"rejected", "a line needs \"command\", \"overlayEvent\" or \"trayAction\" as text, "
                                      "\"dialogAnswer\", \"openerFails\", \"apoInstall\" or \"programFiles\""}});
        }
    }

    app->join_tasks();
    // The run ends through the tray's own Quit, so it takes the program's path to request_exit,
    // which releases the wait below.
    tray->queue(TrayAction::Quit);
    desktop::notify_bridge(wake_sender);
    const int code = app->wait_for_exit();
    // Joined before the output closes, so the last lines of the bridge are still printed.
    bridge.join();
    output.close();
    // Released after the close, so nothing sent while the shell is torn down is printed. The watch
    // pointer is cleared only afterwards, because such a send still calls print_sent_commands.
    shell.reset();
    g_overlay_watch = nullptr;
    return code;
}

}  // namespace pexlor::tools
