#pragma once
// The system services of the commands and the bridge, recorded: each call
// in order with what it was given; dialogs answered from a script; a bind
// sound recorded by its file's name. `on_call` sees each entry as it is
// made, for a journal that orders it among other fakes.
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "desktop/shell/shell_services.hpp"

namespace pexlor::desktop::testing {

// Answers dialogs from a script (none left: cancelled) and keeps each one shown.
struct ScriptedDialogs final : FileDialogs {
    struct Shown {
        std::string kind, title, file_name;
        std::vector<FileFilter> filters;
    };

    std::optional<std::filesystem::path> open_file(const OpenFileDialog& dialog) override {
        shown.push_back({"open", dialog.title, {}, dialog.filters});
        return next();
    }
    std::optional<std::filesystem::path> save_file(const SaveFileDialog& dialog) override {
        shown.push_back({"save", dialog.title, dialog.file_name, dialog.filters});
        return next();
    }
    std::optional<std::filesystem::path> next() {
        if (answers.empty()) return std::nullopt;
        auto answer = std::move(answers.front());
        answers.pop_front();
        return answer;
    }

    std::deque<std::optional<std::filesystem::path>> answers;
    std::vector<Shown> shown;
};

struct FakeShellServices final : ShellServices, UpdateRequests, LinkOpener, CaptureSources, BindSoundStarter {
    UpdateRequests& updates() override { return *this; }
    LinkOpener& links() override { return *this; }
    CaptureSources& capture_sources() override { return *this; }
    void request_check(std::shared_ptr<AppHandle>) override { record("check_for_update"); }
    void request_install(std::shared_ptr<AppHandle>, bool interactive) override {
        record(interactive ? "check_and_install_update(interactive)" : "check_and_install_update(silent)");
    }
    std::expected<void, std::string> open_url(const std::string& url) override {
        record("open_url(" + url + ")");
        if (opener_error) return std::unexpected(*opener_error);
        return {};
    }
    std::expected<void, std::string> set_autostart(bool enabled) override {
        record(enabled ? "set_autostart(true)" : "set_autostart(false)");
        if (autostart_error) return std::unexpected(*autostart_error);
        return {};
    }
    std::vector<CaptureWindow> list_capture_sources() override {
        record("list_capture_sources");
        return windows;
    }
    FileDialogs& file_dialogs() override { return dialogs; }
    BindSoundStarter& bind_sounds() override { return *this; }
    void spawn_sound_file(std::string path, float) override {
        const auto cut = path.find_last_of("\\/");
        record("bind_sound(" + (cut == std::string::npos ? path : path.substr(cut + 1)) + ")");
    }

    void record(std::string entry) {
        {
            std::lock_guard lock(mutex);
            calls.push_back(entry);
        }
        if (on_call) on_call(entry);
    }

    std::mutex mutex;
    std::vector<std::string> calls;
    std::function<void(const std::string&)> on_call;
    std::optional<std::string> autostart_error;
    std::optional<std::string> opener_error;
    std::vector<CaptureWindow> windows;
    ScriptedDialogs dialogs;
};

}  // namespace pexlor::desktop::testing
