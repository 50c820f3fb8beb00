// The update backends against a loopback server in a process of its own:
// WinHTTP (status, Content-Length, 204, chunked bodies, the Accept header),
// whole updates through the updater (redirects, slow and short bodies
// included), and the shell's open verb.
#include <windows.h>
#include <shellapi.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "desktop/update/system_update_ports.hpp"
#include "desktop/update/tests/update_fakes.hpp"
#include "desktop/update/update_flows.hpp"

namespace pexlor::desktop {
namespace update_backends_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using namespace testing;

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, with no error. Binary mode keeps every
// byte as it is, which matters because the helper executable is read through here and then signed
// and served.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The temporary stream closes at the end of the statement, so the bytes are on file before the
// caller sends its next request. An existing file is replaced, which lets a test serve new content
// under the same name.
void write_file(const fs::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Polls for a file with a deadline; its text, or none.
std::optional<std::string> wait_for_file(const fs::path& path, std::chrono::seconds limit = std::chrono::seconds(20)) {
    // The steady clock keeps the deadline right even if the system time is changed during the
    // wait.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (fs::exists(path)) return read_file(path);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
}

// The build supplies the path. This one program plays several parts: the server with --serve, the
// package that gets installed, and the program that --touch has write a file.
fs::path helper_program() { return fs::path(PEXLOR_UPDATE_TEST_HELPER); }

// The helper serving a scratch folder; stopped (by its handle) when the test ends.
class LoopbackServer {
public:
    // The process id in the folder name keeps test processes running at the same time apart. When
    // the helper does not start or never reports, port_ stays 0 and the fixture's SetUp fails the
    // test.
    LoopbackServer() {
        folder_ = fs::temp_directory_path() / ("pexlor-update-server-" + std::to_string(GetCurrentProcessId()));
        // Clearing comes first because process ids are reused: a port file left by an earlier run
        // would be taken for the new server's answer.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        // CreateProcessW may write into its command line, so it gets a mutable string of its own.
        // The quotes keep paths with spaces in one argument.
        std::wstring line = L"\"" + helper_program().wstring() + L"\" --serve \"" + folder_.wstring() + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_))
            return;
        // The helper writes its port number to a file named port in the served folder, and its
        // appearance is also the sign that the server has started. After 20 seconds without it,
        // port_ remains 0.
        if (auto port = wait_for_file(folder_ / "port")) port_ = std::stoi(*port);
    }
    ~LoopbackServer() {
        // The handle is null when CreateProcessW failed, and then there is nothing to stop or
        // close.
        if (process_.hProcess != nullptr) {
            TerminateProcess(process_.hProcess, 0);
            // TerminateProcess returns before the process is gone, and files it still holds open
            // could not be deleted, so its end is awaited for up to 5 seconds.
            WaitForSingleObject(process_.hProcess, 5000);
            CloseHandle(process_.hProcess);
            CloseHandle(process_.hThread);
        }
        // The overload with an error code does not throw for a file that cannot be deleted, which
        // would end the test program from inside a destructor.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    int port() const { return port_; }
    // The path must begin with a slash, as it is joined straight onto the port.
    std::string url(std::string_view path) const { return "http://127.0.0.1:" + std::to_string(port_) + std::string(path); }
    void put(std::string_view name, std::string_view bytes) const { write_file(folder_ / name, bytes); }

private:
    fs::path folder_;
    PROCESS_INFORMATION process_{};
    int port_ = 0;
};

// chunks counts the calls of the body callback. It is not the number of chunks in a chunked HTTP
// body.
struct Fetched {
    HttpHead head;
    std::string body;
    int chunks = 0;
};

// Runs one GET with a new client and gathers the answer through the callbacks. Only a transport
// failure becomes the error string; an HTTP status such as 500 comes back as a normal value in
// head.status.
std::expected<Fetched, std::string> fetch(const std::string& url, const std::string& accept = "*/*") {
    Fetched fetched;
    const auto client = make_winhttp_client();
    auto got = client->get({.url = url, .accept = accept},
                           {.head = [&](const HttpHead& head) {
                                fetched.head = head;
                                return true;
                            },
                            .body = [&](std::span<const std::uint8_t> chunk) {
                                fetched.body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
                                ++fetched.chunks;
                                return true;
                            }});
    if (!got) return std::unexpected(got.error());
    return fetched;
}

// One server process serves the whole suite, so its folder is shared and names such as
// release.json recur. Each test therefore puts its own files before it asks for them.
class UpdateBackends : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new LoopbackServer(); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against port
    // 0.
    void SetUp() override { ASSERT_GT(server->port(), 0) << "the loopback server did not start"; }
    static LoopbackServer* server;
};
LoopbackServer* UpdateBackends::server = nullptr;

TEST_F(UpdateBackends, WinHttpOverLoopback) {
    std::string package(300'000, '\0');
    // The i / 251 term stops the pattern from repeating every 256 bytes: byte 0 is 0, but byte 256
    // is 1792 + 1, which is 1 after the cast. A lost, doubled or swapped block then shows up in
    // the comparison.
    for (std::size_t i = 0; i < package.size(); ++i) package[i] = static_cast<char>(i * 7 + i / 251);
    server->put("package.bin", package);

    const auto nothing = fetch(server->url("/status/204"));
    // The streamed message is evaluated only when the assertion fails, so error() is not called on
    // a result that holds a value.
    ASSERT_TRUE(nothing) << nothing.error();
    EXPECT_EQ(nothing->head.status, 204);
    EXPECT_EQ(nothing->body, "");

    const auto failed = fetch(server->url("/status/500"));
    ASSERT_TRUE(failed) << failed.error();
    EXPECT_EQ(failed->head.status, 500);

    // The server sends back the Accept header it received, so the body shows what went over the
    // wire.
    const auto accept = fetch(server->url("/accept"), "application/json");
    ASSERT_TRUE(accept) << accept.error();
    EXPECT_EQ(accept->head.status, 200);
    EXPECT_EQ(accept->body, "application/json");

    const auto whole_body = fetch(server->url("/package.bin"), "application/octet-stream");
    ASSERT_TRUE(whole_body) << whole_body.error();
    EXPECT_EQ(whole_body->head.status, 200);
    EXPECT_EQ(whole_body->head.content_length, "300000");
    // Compared inside EXPECT_TRUE so that a mismatch does not print two bodies of 300,000 bytes.
    EXPECT_TRUE(whole_body->body == package);

    const auto chunked = fetch(server->url("/chunked/package.bin"), "application/octet-stream");
    ASSERT_TRUE(chunked) << chunked.error();
    EXPECT_EQ(chunked->head.status, 200);
    // A chunked answer has no length up front, and the head must report that as absent rather than
    // as zero.
    EXPECT_EQ(chunked->head.content_length, std::nullopt);
    EXPECT_TRUE(chunked->body == package);
    // How the body splits into reads depends on timing, so the counts are printed and not checked.
    std::printf("whole body in %d reads, chunked in %d\n", whole_body->chunks, chunked->chunks);

    const auto refused = fetch("http://127.0.0.1:1/nothing");
    ASSERT_FALSE(refused);
    std::printf("a closed port: %s\n", refused.error().c_str());
    EXPECT_THAT(refused.error(), ::testing::StartsWith("the update server could not be reached: "));
    // 0x8007 begins every HRESULT made from a Win32 error. The digits after it are left open.
    EXPECT_THAT(refused.error(), HasSubstr("0x8007")) << "the code after the sentence";
}

// A whole update: the helper is the package, signed now; the shell starts it passive.
TEST_F(UpdateBackends, AnUpdateInstallsThroughTheShell) {
    const TestKey key;
    const auto package = read_file(helper_program());
    const auto marker = fs::temp_directory_path() / ("pexlor-installed-" + std::to_string(GetCurrentProcessId()));
    fs::remove(marker);
    // Set before the update starts, so that the installer process can inherit it and learn where
    // to leave its marker.
    SetEnvironmentVariableW(L"PEXLOR_TEST_INSTALL_MARKER", marker.wstring().c_str());

    const struct {
        const char* name;
        std::string package_path;
    } cases[] = {{"with Content-Length", "/setup.exe"}, {"chunked", "/chunked/setup.exe"}};
    server->put("setup.exe", package);
    for (const auto& test : cases) {
        // Without this, the marker from the first case would satisfy the wait in the second even
        // if no installer ran.
        fs::remove(marker);
        server->put("release.json", nlohmann::json{{"version", "1.2.0"},
                                                   {"notes", "Faster"},
                                                   {"platforms",
                                                    {{"windows-x86_64", {{"url", server->url(test.package_path)},
                                                                         {"signature", key.signature(package)}}}}}}
                                        .dump());
        UpdateJournal journal;
        RecordingApp app(journal);
        const std::atomic<bool> interactive{true};
        check_and_install_update(app, interactive, [&] {
            // The client and the shell installer are the real ones. Only the exit is a fake, since
            // a real one would end the test process before its checks.
            return Updater::create({{"endpoints", {server->url("/release.json?v={{current_version}}")}},
                                    {"pubkey", key.pubkey()}},
                                   "1.1.7",
                                   {make_winhttp_client(), make_shell_installer(), std::make_shared<FakeExit>(journal)},
                                   {.plain_http = PlainHttp::loopback_allowed});
        });
        const auto lines = journal.take();
        // Guards the indexing below, where size() - 3 would wrap round on a shorter journal. With
        // exactly 5 lines the checks cover 0, 2, 3 and 4; whatever lies between the first and the
        // last three is left open.
        ASSERT_GE(lines.size(), 5u) << test.name;
        EXPECT_THAT(lines[0], HasSubstr("update:available")) << test.name;
        EXPECT_EQ(lines[lines.size() - 3], R"(event update:status {"status":"downloaded"})") << test.name;
        EXPECT_THAT(std::vector(lines.end() - 2, lines.end()), ElementsAre("prepare", "exit 0")) << test.name;
        // The installer runs in its own process and may finish later than the update call, hence
        // the wait. A timeout gives no value and fails the comparison.
        EXPECT_EQ(wait_for_file(marker), "/PASSIVE") << test.name << ": the installer ran with its passive switch";
    }
}

TEST_F(UpdateBackends, AMissingPackageFails) {
    const TestKey key;
    // The signature is a dummy, because the run has to end at the 404 before there is a package to
    // verify.
    server->put("release-404.json",
                nlohmann::json{{"version", "1.2.0"}, {"url", server->url("/no-such-setup.exe")}, {"signature", "x"}}.dump());
    UpdateJournal journal;
    RecordingApp app(journal);
    const std::atomic<bool> interactive{false};
    check_and_install_update(app, interactive, [&] {
        return Updater::create({{"endpoints", {server->url("/release-404.json")}}, {"pubkey", key.pubkey()}}, "1.1.7",
                               {make_winhttp_client(), make_shell_installer(), std::make_shared<FakeExit>(journal)},
                               {.plain_http = PlainHttp::loopback_allowed});
    });
    const auto lines = journal.take();
    ASSERT_FALSE(lines.empty());
    // As the error is the last entry, neither "prepare" nor "exit 0" can have followed it.
    EXPECT_EQ(lines.back(),
              R"(event update:status {"message":"update failed: Download request failed with status: 404","status":"error"})");
}

// WinHTTP follows no redirect itself, so the updater's rule holds for every
// hop; a body that drips or stops short ends the run with its own reason.
// The deadline's base leaves a loaded machine time for the small files; the
// drip still needs 150 s for its 3000 bytes.
TEST_F(UpdateBackends, RedirectsSlowAndShortBodiesThroughTheUpdater) {
    using namespace std::chrono_literals;
    const TestKey key;
    const std::string package = tiny_pe(3000);
    server->put("setup.bin", package);
    const std::string localhost = "http://localhost:" + std::to_string(server->port()) + "/setup.bin";
    const struct {
        const char* name;
        std::string package_url;
        std::string outcome;  // the last journal line
    } cases[] = {
        {"a redirect on loopback", server->url("/redirect?to=" + server->url("/setup.bin")), "exit 0"},
        {"a redirect to a host the rule refuses", server->url("/redirect?to=" + localhost),
         R"(event update:status {"message":"update failed: the redirect to )" + localhost +
             R"( is not https","status":"error"})"},
        {"a byte every 50 ms", server->url("/drip/setup.bin"), "the package is arriving too slowly: "},
        {"cut short", server->url("/short/setup.bin"), "the package was cut short: 1000 of 3000 bytes arrived"},
        // Told as a sentence, the code after it (WinHTTP's timeout, or Winsock's under Wine).
        {"stalled past the read time-out", server->url("/stall/setup.bin"),
         "update failed: the connection to the update server broke off: the connection timed out (0x8007"},
    };
    for (const auto& test : cases) {
        // The signature matches the full package in every case, so a failed run comes from the
        // transfer or the redirect and not from verification.
        server->put("release.json", nlohmann::json{{"version", "1.2.0"},
                                                   {"url", test.package_url},
                                                   {"signature", key.signature(package)}}
                                        .dump());
        UpdateJournal journal;
        RecordingApp app(journal);
        const std::atomic<bool> interactive{true};
        const auto started = std::chrono::steady_clock::now();
        check_and_install_update(app, interactive, [&] {
            // The two limits catch different cases. A stalled body passes the 1 s read limit
            // before the 4 s base is used up; a byte every 50 ms never reaches the read limit, so
            // only the transfer deadline can end it.
            return Updater::create({{"endpoints", {server->url("/release.json")}}, {"pubkey", key.pubkey()}}, "1.1.7",
                                   {make_winhttp_client(), std::make_shared<FakeInstaller>(journal),
                                    std::make_shared<FakeExit>(journal)},
                                   {.plain_http = PlainHttp::loopback_allowed, .read_timeout = 1s, .transfer_base = 4s});
        });
        const auto lines = journal.take();
        ASSERT_FALSE(lines.empty()) << test.name;
        // Matched as a substring, since some messages go on with figures or codes that vary.
        EXPECT_THAT(lines.back(), HasSubstr(test.outcome)) << test.name;
        std::printf("%s: %s (%lld ms)\n", test.name, lines.back().c_str(),
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - started)
                                               .count()));
    }
}

TEST(ShellOpen, WhatTheShellAnswers) {
    const auto folder = fs::temp_directory_path() / ("pexlor-shell-open-" + std::to_string(GetCurrentProcessId()));
    // A touched.txt left from an earlier run would make the waits below succeed at once.
    fs::remove_all(folder);
    fs::create_directories(folder);
    const auto touched = folder / "touched.txt";

    const auto started = shell_open(helper_program().string(), "--touch \"" + touched.string() + "\"");
    EXPECT_TRUE(started) << started.error();
    // A successful open only says that the program was started, so its effect is awaited
    // separately.
    EXPECT_EQ(wait_for_file(touched), "started") << "the program ran with its parameters";

    // The shell's own answer for a start: any value above 32.
    const auto again = folder / "again.txt";
    const auto parameters = L"--touch \"" + again.wstring() + L"\"";
    // The returned HINSTANCE is not a real handle but a number in disguise, so it is cast to an
    // integer for the comparison.
    const auto code = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", helper_program().wstring().c_str(), parameters.c_str(), nullptr, SW_SHOWNORMAL));
    std::printf("ShellExecuteW open of a program with parameters: %lld\n", static_cast<long long>(code));
    EXPECT_GT(code, 32);
    EXPECT_EQ(wait_for_file(again), "started");

    const auto truncated = folder / "truncated.exe";
    // The first 1024 bytes keep the start of the executable's headers but lose the rest of the
    // image. Windows reports that as error 11, a bad program format.
    write_file(truncated, read_file(helper_program()).substr(0, 1024));
    const auto bad = shell_open(truncated.string(), "--touch x");
    ASSERT_FALSE(bad);
    std::printf("a truncated PE: %s\n", bad.error().c_str());
    EXPECT_THAT(bad.error(), HasSubstr("(error 11)"));

    const auto missing = shell_open((folder / "missing.exe").string(), "");
    ASSERT_FALSE(missing);
    // Error 2 is the system's code for a file that was not found; nothing in this test creates
    // missing.exe.
    EXPECT_THAT(missing.error(), HasSubstr("(error 2)"));
    fs::remove_all(folder);
}

}  // namespace
}  // namespace update_backends_test
}  // namespace pexlor::desktop
