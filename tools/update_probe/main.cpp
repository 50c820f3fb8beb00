// pexlor-update-probe check|install|install-silent ENDPOINT PUBKEY
// Runs one update flow with WinHTTP and the shell's installer start, plain
// http to 127.0.0.1 allowed, and prints one compact JSON line per happening:
// {"event":name,"payload":v}, {"prepare":true}, {"resume":true}, {"exit":code}.
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "desktop/shell/shell_ports.hpp"
#include "desktop/update/system_update_ports.hpp"
#include "desktop/update/update_flows.hpp"
#include "system/log/logging.hpp"

namespace {

using namespace pexlor::desktop;

// Held for a whole line, so happenings reported from different threads cannot interleave on
// stdout.
std::mutex output_mutex;

void print(const nlohmann::json& line) {
    std::lock_guard lock(output_mutex);
    // An indent of -1 keeps the JSON on one line, and the replace handler turns invalid UTF-8 into
    // U+FFFD where dump would otherwise throw.
    std::fputs((line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n").c_str(), stdout);
    // Stdout to a pipe is block-buffered, so without the flush a reader would get the lines late.
    std::fflush(stdout);
}

class ProbeApp final : public AppHandle {
public:
    void emit(std::string_view event, const nlohmann::json& payload) override {
        print({{"event", event}, {"payload", payload}});
    }
    void emit_text(std::string_view event, std::string json_text) override {
        // With exceptions off, malformed text parses to a discarded value and does not throw into
        // the flow.
        emit(event, nlohmann::json::parse(json_text, nullptr, false));
    }
    void request_exit(int) override {}
    // Runs the task on the caller's thread, so it has finished when spawn_task returns and main
    // needs no wait.
    void spawn_task(std::function<void()> task) override { task(); }
    void open_settings_window() override {}
};

class ProbeExit final : public UpdateExit {
public:
    void prepare() override { print({{"prepare", true}}); }
    void resume() override { print({{"resume", true}}); }
    // Only reports the code and returns, so the process lives on and the caller's next statements
    // still run.
    void exit(int code) override { print({{"exit", code}}); }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: pexlor-update-probe check|install|install-silent ENDPOINT PUBKEY\n", stderr);
        return 2;
    }
    const std::string_view mode = argv[1];
    if (mode != "check" && mode != "install" && mode != "install-silent") {
        std::fputs("pexlor-update-probe: the flow is check, install or install-silent\n", stderr);
        return 2;
    }
    pexlor::log::init_logging_from_environment();
    const nlohmann::json config{{"endpoints", {argv[2]}}, {"pubkey", argv[3]}, {"windows", {{"installMode", "passive"}}}};
    const UpdaterPorts ports{make_winhttp_client(), make_shell_installer(), std::make_shared<ProbeExit>()};
    // Captures config and ports by reference, so both must outlive each call of obtain.
    const ObtainUpdater obtain = [&] {
        return Updater::create(config, PEXLOR_VERSION, ports, UpdaterLimits{.plain_http = PlainHttp::loopback_allowed});
    };
    ProbeApp app;
    if (mode == "check") {
        check_for_update(app, obtain);
    } else {
        // The mode was checked above, so false here means install-silent.
        const std::atomic<bool> interactive{mode == "install"};
        check_and_install_update(app, interactive, obtain);
    }
    return 0;
}
