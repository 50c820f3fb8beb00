/*
 * Feeds the app's audio ports from values a test sets. Each HarnessApo makes one State and shares
 * it with its registry and shell ports, so a folder set later is seen by their next call. The
 * mutex guards the two folder values, which setters and ports may touch from different threads.
 * The environment and endpoint ports hold nothing and answer empty.
 */
#include "tools/command_harness/harness_apo.hpp"

#include <mutex>
#include <optional>

namespace pexlor::tools {

using namespace desktop::audio;

struct HarnessApo::State {
    std::mutex mutex;
    std::optional<std::string> install;
    std::vector<std::string> program_files;
    // Set once, before the ports are built, so the shell reads it without the lock.
    std::function<void(const nlohmann::json&)> print;
};

namespace {

class InstallKey final : public RegistryKey {
public:
    explicit InstallKey(std::string folder) : folder_(std::move(folder)) {}
    // Any other value name is not found. A buffer too small is left untouched and the reply
    // carries the size needed, so the caller can ask again: "C:\A" needs (4 + 1) * 2 = 10 bytes,
    // the ending zero included.
    RegistryQuery query(std::u16string_view name, std::span<std::uint8_t> buffer) override {
        if (name != u"InstallPath") return {kErrorFileNotFound, 0, 0};
        std::vector<std::uint8_t> bytes;
        // Test folders are ASCII paths; UTF-16 by widening each byte is enough here.
        for (const unsigned char c : folder_) bytes.insert(bytes.end(), {c, 0});
        bytes.insert(bytes.end(), {0, 0});
        if (buffer.size() < bytes.size()) return {kErrorMoreData, 1, static_cast<std::uint32_t>(bytes.size())};
        std::copy(bytes.begin(), bytes.end(), buffer.begin());
        return {0, 1, static_cast<std::uint32_t>(bytes.size())};
    }

private:
    std::string folder_;
};

class Registry final : public RegistryPort {
public:
    explicit Registry(std::shared_ptr<HarnessApo::State> state) : state_(std::move(state)) {}
    std::expected<std::unique_ptr<RegistryKey>, std::uint32_t> open_key_read(RegistryRoot root,
                                                                             std::string_view sub_key) override {
        std::lock_guard lock(state_->mutex);
        if (root != RegistryRoot::local_machine || sub_key != "SOFTWARE\\EqualizerAPO" || !state_->install)
            return std::unexpected(kErrorFileNotFound);
        // The key gets its own copy of the folder, so a later set_install does not change a key
        // already open.
        return std::make_unique<InstallKey>(*state_->install);
    }

private:
    std::shared_ptr<HarnessApo::State> state_;
};

class NoEnvironment final : public EnvironmentPort {
public:
    EnvironmentBlock environment_block() override { return {}; }
};

class PrintingShell final : public ShellOpenPort {
public:
    explicit PrintingShell(std::shared_ptr<HarnessApo::State> state) : state_(std::move(state)) {}
    std::intptr_t shell_execute(const std::string& verb, const std::string& path) override {
        state_->print({{"shellOpen", {{"verb", verb}, {"path", path}}}});
        // ShellExecute reports success by a value above 32.
        return 42;
    }
    std::vector<std::string> program_files_folders() override {
        std::lock_guard lock(state_->mutex);
        return state_->program_files;
    }

private:
    std::shared_ptr<HarnessApo::State> state_;
};

class NoEndpoints final : public PlaybackEndpointsPort {
public:
    std::expected<EndpointList, EndpointFailure> list_render_endpoints() override { return EndpointList{}; }
};

}  // namespace

HarnessApo::HarnessApo(std::function<void(const nlohmann::json&)> print) : state_(std::make_shared<State>()) {
    state_->print = std::move(print);
    // The ports own the state jointly with this object, so copies of them stay usable after it is
    // gone.
    ports_ = {std::make_shared<Registry>(state_), std::make_shared<NoEnvironment>(), system_apo_files(),
              std::make_shared<PrintingShell>(state_), std::make_shared<NoEndpoints>()};
}

void HarnessApo::set_install(std::string folder) {
    std::lock_guard lock(state_->mutex);
    state_->install = std::move(folder);
}

void HarnessApo::set_program_files(std::string folder) {
    std::lock_guard lock(state_->mutex);
    // Replaces the list, so the latest folder is the only one.
    state_->program_files = {std::move(folder)};
}

}  // namespace pexlor::tools
