// Single instance and start with Windows across real processes in one Wine
// prefix: this test holds the mutex or starts pexlor.exe, then starts a second
// pexlor.exe beside it and watches what each does.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "system/instance/instance.hpp"
#include "system/tray/tray_handle.hpp"

namespace pexlor::desktop {
namespace handoff_test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The build tree as Wine names the Linux path (drive Z: is /).
std::wstring windows_path(std::string_view linux_path) {
    // For example /a/b becomes Z:\a\b. Each byte turns into one wide character, so the build path
    // has to be plain ASCII.
    std::wstring path = L"Z:";
    for (char c : linux_path) path += c == '/' ? L'\\' : static_cast<wchar_t>(c);
    return path;
}

const std::wstring kProgram = windows_path(PEXLOR_PROGRAM);
const std::wstring kWork = windows_path(PEXLOR_HANDOFF_WORK);

class Process {
public:
    explicit Process(const std::wstring& program) {
        // Quoted so that a path with spaces stays one argument, and kept in a string of its own
        // because CreateProcessW may write to the command line it is given.
        std::wstring line = L"\"" + program + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        // On failure info_ stays zero, which started() and the destructor read as no process. On
        // success the thread handle is closed at once and the process handle is kept.
        if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info_)) {
            CloseHandle(info_.hThread);
        }
    }
    ~Process() {
        if (info_.hProcess == nullptr) return;
        if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(info_.hProcess, 9);
            // TerminateProcess returns before the process is gone. Waiting keeps its mutex and
            // tray window from leaking into the next step or test.
            WaitForSingleObject(info_.hProcess, 10000);
        }
        CloseHandle(info_.hProcess);
    }
    bool started() const { return info_.hProcess != nullptr; }
    bool running() const { return WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }
    // The exit code once it has ended within the deadline.
    std::optional<DWORD> wait(std::chrono::milliseconds deadline) const {
        // An empty result means that the process was still running at the deadline, or that there
        // was no process to wait for.
        if (WaitForSingleObject(info_.hProcess, static_cast<DWORD>(deadline.count())) != WAIT_OBJECT_0) return {};
        DWORD code = 0;
        GetExitCodeProcess(info_.hProcess, &code);
        return code;
    }
    DWORD id() const { return info_.dwProcessId; }

private:
    PROCESS_INFORMATION info_{};
};

std::optional<std::wstring> run_value() {
    wchar_t data[2048];
    DWORD bytes = sizeof(data), type = 0;
    // Empty also when the value is not a plain string or does not fit the buffer. RegGetValueW
    // ends the text with a null, so data can be read as a C string.
    if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, L"Pexlor", RRF_RT_REG_SZ, &type, data, &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(data);
}

template <typename Check>
bool poll(Check check, std::chrono::milliseconds deadline = 20s) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
        if (check()) return true;
        std::this_thread::sleep_for(50ms);
    }
    // One last look after the deadline, so that a condition that came true during the final sleep
    // still counts.
    return check();
}

// The tray window of the process with this id.
bool has_tray_window(DWORD process) {
    // Walks through the windows of this class, since another process may own one too. Each step
    // continues after the window just seen, until the owner matches or none is left.
    for (HWND window = FindWindowW(L"PexlorTrayWindow", nullptr); window != nullptr;
         window = FindWindowExW(nullptr, window, L"PexlorTrayWindow", nullptr)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == process) return true;
    }
    return false;
}

class HandOff : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears away the store and launch record of an earlier test, then makes the empty data
        // folder anew.
        fs::remove_all(fs::path(kWork));
        fs::create_directories(fs::path(kWork) / L"appdata" / L"pexlor");
        // Set in the test's own process: Process passes no environment block, so the programs it
        // starts inherit these variables.
        SetEnvironmentVariableW(L"APPDATA", (kWork + L"\\appdata").c_str());
        // Under Wine CreateProcessW runs a Linux program by its path.
        const std::string recorder = PEXLOR_RECORD_LAUNCH;
        SetEnvironmentVariableW(L"PEXLOR_BROWSER", std::wstring(recorder.begin(), recorder.end()).c_str());
        // Given as a Linux path because the recorder is a Linux program. launch_file() reads the
        // same file back through its Windows name.
        SetEnvironmentVariableW(L"PEXLOR_E2E_LAUNCH_FILE", (std::wstring(PEXLOR_HANDOFF_WORK_LINUX) + L"/launch.txt").c_str());
        // The Run value belongs to the whole prefix and not to the work folder, so it is kept here
        // and put back in TearDown().
        before_ = run_value();
    }
    void TearDown() override {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != 0)
            return;
        if (before_) {
            // The byte count of a registry string includes its closing null: ten characters make
            // 11 x 2 = 22 bytes.
            RegSetValueExW(key, L"Pexlor", 0, REG_SZ, reinterpret_cast<const BYTE*>(before_->c_str()),
                           static_cast<DWORD>((before_->size() + 1) * sizeof(wchar_t)));
        } else {
            RegDeleteValueW(key, L"Pexlor");
        }
        RegCloseKey(key);
    }
    void write_store(bool launch_on_startup) {
        // Each store written here starts minimised, so a copy shows that it is up by its tray
        // window while its config window stays closed.
        std::ofstream(fs::path(kWork) / L"appdata" / L"pexlor" / L"pexlor-store.json")
            << R"({"settings": {"startMinimized": true, "launchOnStartup": )" << (launch_on_startup ? "true" : "false")
            << "}}";
    }
    // Meaningful just in tests that do not call write_store(): SetUp() leaves the folder empty, so
    // a store file there must come from the started program.
    bool store_folder_untouched() const {
        return !fs::exists(fs::path(kWork) / L"appdata" / L"pexlor" / L"pexlor-store.json");
    }
    // A missing file reads as an empty string, which the tests take as no window opened yet.
    std::string launch_file() const {
        std::ifstream file(fs::path(kWork) / L"launch.txt");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    std::optional<std::wstring> before_;
};

TEST_F(HandOff, SecondCopyHandsOverToTheHolderAndStartsNothing) {
    // The status has to live until the test ends. It holds the mutex, and without it the program
    // started below would become the first copy.
    auto status = system::acquire_single_instance_with(system::system_instance_ports());
    ASSERT_TRUE(std::holds_alternative<system::instance_status::Acquired>(status));
    auto notify = std::make_shared<const std::function<void()>>([] {});
    auto tray = system::spawn_tray(notify, {});
    ASSERT_TRUE(tray);
    ASSERT_NE(tray->thread_id(), 0u);

    Process second(kProgram);
    ASSERT_TRUE(second.started());
    EXPECT_EQ(second.wait(30s), DWORD{0});
    std::vector<system::TrayAction> actions;
    // The result is not checked here, because the comparison further down also fails on an empty
    // list.
    poll([&] {
        while (auto action = tray->try_action()) actions.push_back(*action);
        return !actions.empty();
    }, 5s);
    // Gives a repeated action time to arrive, so the comparison proves one OpenSettings and not
    // merely a first one.
    std::this_thread::sleep_for(300ms);
    while (auto action = tray->try_action()) actions.push_back(*action);
    EXPECT_EQ(actions, std::vector<system::TrayAction>{system::TrayAction::OpenSettings});
    EXPECT_TRUE(store_folder_untouched()) << "the second copy read or wrote the store";
}

TEST_F(HandOff, SecondCopyStartedBeforeAnyTrayWindowStillExits) {
    auto status = system::acquire_single_instance_with(system::system_instance_ports());
    ASSERT_TRUE(std::holds_alternative<system::instance_status::Acquired>(status));
    // Sets the scene and also catches a program left over from an earlier test, whose tray window
    // would turn this into the case above.
    ASSERT_EQ(FindWindowW(L"PexlorTrayWindow", nullptr), nullptr);
    Process second(kProgram);
    ASSERT_TRUE(second.started());
    // The second copy finds the mutex taken and no window to hand over to. It still has to end by
    // itself with code 0, not wait on or start up.
    EXPECT_EQ(second.wait(30s), DWORD{0});
    EXPECT_TRUE(store_folder_untouched());
}

TEST_F(HandOff, MinimisedCopyWritesTheRunValueAndOpensItsWindowWhenASecondStarts) {
    write_store(true);
    Process first(kProgram);
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(poll([&] { return has_tray_window(first.id()); })) << "no tray window";
    // Read as soon as the tray window exists, so the program has to settle the Run value before it
    // makes that window. The path is stored with its quotes.
    EXPECT_EQ(run_value(), L"\"" + kProgram + L"\"");
    // That something did not happen can be checked just after a pause; at once, the launch record
    // would be empty in any case.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(launch_file(), "") << "a minimised start opened its window";

    Process second(kProgram);
    ASSERT_TRUE(second.started());
    EXPECT_EQ(second.wait(30s), DWORD{0});
    EXPECT_TRUE(first.running());
    // The second copy has already ended here, so the launch record comes from the first, which was
    // told to open its window.
    ASSERT_TRUE(poll([&] { return launch_file().find("http://127.0.0.1:") != std::string::npos; }))
        << "the first copy did not open its window";
    EXPECT_TRUE(first.running());
}

TEST_F(HandOff, StartWithLaunchOnStartupOffRemovesTheRunValue) {
    write_store(true);
    {
        // The inner scope ends this copy before the next one starts. Otherwise the next would be a
        // second copy, which hands over and exits without touching the Run value.
        Process first(kProgram);
        ASSERT_TRUE(poll([&] { return has_tray_window(first.id()); }));
        // Makes sure there is a value to remove; without it the last check could pass on a program
        // that does nothing.
        ASSERT_TRUE(run_value());
    }
    write_store(false);
    Process next(kProgram);
    ASSERT_TRUE(poll([&] { return has_tray_window(next.id()); }));
    EXPECT_EQ(run_value(), std::nullopt);
}

}  // namespace
}  // namespace handoff_test
}  // namespace pexlor::desktop
