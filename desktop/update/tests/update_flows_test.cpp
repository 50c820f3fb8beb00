// The update flows as what the settings window and the system see: events,
// log lines, installer and exit calls in one journal, against a fake server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "system/tests/log_capture.hpp"
#include "desktop/update/installer_start.hpp"
#include "desktop/update/tests/update_fakes.hpp"
#include "desktop/update/update_flows.hpp"
#include "desktop/update/update_runs.hpp"

namespace pexlor::desktop {
namespace update_flows_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using namespace testing;
using pexlor::system::testing::LogCapture;

// The endpoint as a configuration holds it, with the placeholders still to be filled.
constexpr const char* kEndpoint = "https://updates.test/api/update/{{target}}/{{arch}}/{{current_version}}";
// What kEndpoint becomes for version 1.1.7. FakeHttp finds answers by the exact URL, so the two
// constants and the version in obtain() must change together; a mismatch shows up as a transport
// error.
constexpr const char* kCheckUrl = "https://updates.test/api/update/windows/x86_64/1.1.7";
constexpr const char* kPackageUrl = "https://updates.test/pexlor-setup-1.2.0.exe";

// Must build the same line as RecordingApp::emit. dump() writes object keys in sorted order, so
// the order in which a test lists them does not matter.
std::string event(std::string_view name, const nlohmann::json& payload) {
    return "event " + std::string(name) + " " + payload.dump();
}
// Fits offer() with its default notes; a test that offers other notes has to build its own line.
const std::string kAvailable =
    event("update:available", {{"version", "1.2.0"}, {"currentVersion", "1.1.7"}, {"body", "Faster"}});
// This status carries a null message, while "downloaded" below has no message key at all. The
// lines are compared as text, so the difference counts.
const std::string kDownloading = event("update:status", {{"status", "downloading"}, {"message", nullptr}});
const std::string kDownloaded = event("update:status", {{"status", "downloaded"}});
// An unknown total is written as null; the key itself stays in the payload.
std::string progress(std::size_t chunk, std::optional<std::uint64_t> total) {
    return event("update:progress",
                 {{"chunkLength", chunk}, {"contentLength", total ? nlohmann::json(*total) : nullptr}});
}
std::string error_status(const std::string& message) {
    return event("update:status", {{"status", "error"}, {"message", message}});
}

// Runs the real flows and updater against the fakes. A test sets up the fields, runs a flow and
// compares the journal it gets back. GoogleTest makes a new fixture for each test, so a loop
// inside a test has to reset by itself what its rounds leave behind.
class UpdateFlows : public ::testing::Test {
public:
    // A waiting task can hold the app that holds the task. Dropping the tasks breaks that circle,
    // so the app is freed even when a test ends with a run still queued.
    ~UpdateFlows() override { app->drop_tasks(); }

    // Installer, exit and app write to this one journal, so the order between them can be checked.
    // It is declared before the fakes that keep a reference to it, and so outlives the fixture's
    // own hold on them.
    UpdateJournal journal;
    TestKey key;
    std::shared_ptr<FakeHttp> http = std::make_shared<FakeHttp>();
    std::shared_ptr<FakeInstaller> installer = std::make_shared<FakeInstaller>(journal);
    std::shared_ptr<RecordingApp> app = std::make_shared<RecordingApp>(journal);
    // A copy that a test may spoil while the signing key stays good.
    std::string pubkey = key.pubkey();
    UpdaterLimits limits;
    // Set this before offer(), which signs it and cuts it into chunks.
    std::string package = tiny_pe(3000);

    // The returned function reads pubkey and limits when it is called, so a test may change them
    // after arranging the server. It captures the fixture and must not be called after the fixture
    // is gone.
    ObtainUpdater obtain() {
        return [this] {
            const nlohmann::json config{
                {"endpoints", {kEndpoint}}, {"pubkey", pubkey}, {"windows", {{"installMode", "passive"}}}};
            // The clock is the fake server's, so time passes only when a chunk arrives and no test
            // has to wait.
            return Updater::create(config, "1.1.7",
                                   {http, installer, std::make_shared<FakeExit>(journal), http->clock()}, limits);
        };
    }

    // The server offers 1.2.0 with notes, the package in three chunks.
    void offer(std::optional<std::string> notes = "Faster", bool with_length = true) {
        // The signature is made over the package as it is now; chunks changed afterwards no longer
        // fit it.
        nlohmann::json release{{"version", "1.2.0"},
                               {"platforms",
                                {{"windows-x86_64-nsis", {{"url", kPackageUrl}, {"signature", key.signature(package)}}}}}};
        // Without notes the key is left out, and the announcement then carries a null body.
        if (notes) release["notes"] = *notes;
        http->responses[kCheckUrl] = whole(release.dump());
        // 3000 bytes give three chunks of 1000. The package needs at least 2000 bytes, since
        // substr throws when the start lies past the end.
        FakeResponse download{.status = 200,
                              .content_length = with_length ? std::optional(std::to_string(package.size())) : std::nullopt,
                              .chunks = {package.substr(0, 1000), package.substr(1000, 1000), package.substr(2000)}};
        http->responses[kPackageUrl] = download;
    }

    // Calls the flow directly on this thread, without the run gate. take() empties the journal, so
    // the result holds this run's lines and none from an earlier one.
    std::vector<std::string> run_install(bool interactive) {
        const std::atomic<bool> flag{interactive};
        check_and_install_update(*app, flag, obtain());
        return journal.take();
    }
    std::vector<std::string> run_check() {
        check_for_update(*app, obtain());
        return journal.take();
    }

    // The lines of a run up to the written file; the tests add what follows, a start or a failed
    // start. It counts on three chunks of 1000 bytes and on the first folder number, so tests that
    // install repeatedly set installer->folders back to 0.
    std::vector<std::string> installed_run(std::optional<std::uint64_t> total) {
        return {kAvailable, kDownloading, progress(1000, total), progress(1000, total), progress(1000, total),
                kDownloaded, "folder C:\\Temp\\pexlor-update-1", "write C:\\Temp\\pexlor-update-1\\pexlor-setup.exe"};
    }
};

// Each kind of run answers 204 in its own way: the silent install and the check log a debug line
// and send no event, while the interactive run sends an event and logs nothing. That is why three
// runs leave two log lines.
TEST_F(UpdateFlows, NothingOffered) {
    http->responses[kCheckUrl] = whole("", 204);
    LogCapture log("pexlor_desktop::update");
    EXPECT_THAT(run_install(false), ElementsAre()) << "a silent run against 204 sends nothing";
    EXPECT_THAT(run_check(), ElementsAre());
    EXPECT_THAT(run_install(true), ElementsAre(event("update:status", {{"status", "up_to_date"}, {"message", nullptr}})))
        << "exactly one event";
    EXPECT_EQ(log.text(), "debug no update available\ndebug no update available\n");
}

TEST_F(UpdateFlows, OfferedVersionNotNewer) {
    // The same version, an older one, a pre-release of the same version and one that differs only
    // in build metadata: none counts as newer than 1.1.7.
    for (const char* version : {"1.1.7", "1.1.6", "1.1.7-rc.1", "1.1.7+build.2"}) {
        // The signature "s" could not verify, but the run ends at the version comparison, before
        // any download.
        http->responses[kCheckUrl] = whole(nlohmann::json{{"version", version}, {"url", kPackageUrl}, {"signature", "s"}}.dump());
        EXPECT_THAT(run_install(true), ElementsAre(event("update:status", {{"status", "up_to_date"}, {"message", nullptr}})))
            << version;
    }
}

TEST_F(UpdateFlows, CheckFails) {
    const struct {
        const char* name;
        FakeResponse response;
        std::string reason;
    } cases[] = {
        {"server error", whole("oops", 500), "Check request failed with status: 500"},
        {"not found", whole("", 404), "Check request failed with status: 404"},
        {"transport", FakeResponse{.transport_error = "the connection timed out"}, "the connection timed out"},
        {"not JSON", whole("<html>"), "the release description is not JSON"},
        {"no signature", whole(R"({"version":"1.2.0","url":"https://p"})"), "the release description has no signature"},
    };
    for (const auto& test : cases) {
        // Replaces the answer of the case before; the check URL is the same in all of them.
        http->responses[kCheckUrl] = test.response;
        LogCapture log("pexlor_desktop::update");
        const auto interactive = run_install(true);
        ASSERT_EQ(interactive.size(), 1u) << test.name;
        // The match starts at the message key, so the reason must come directly after "update
        // check failed: ". Text after the reason is allowed, such as a parser's details.
        EXPECT_THAT(interactive[0], HasSubstr(R"("message":"update check failed: )" + test.reason)) << test.name;
        // Has to come before the silent run and the check, which write to the same capture.
        EXPECT_EQ(log.text(), "") << "an interactive run logs nothing: " << test.name;
        EXPECT_THAT(run_install(false), ElementsAre()) << test.name;
        EXPECT_THAT(run_check(), ElementsAre()) << test.name;
        EXPECT_THAT(log.text(), HasSubstr("debug update check failed: " + test.reason)) << test.name;
    }
}

TEST_F(UpdateFlows, UpdaterUnavailable) {
    // Enough to make each of the three runs fail, because obtain() builds the updater anew from
    // this field every time.
    pubkey = "not a key";
    LogCapture log("pexlor_desktop::update");
    EXPECT_THAT(run_install(false), ElementsAre());
    EXPECT_THAT(run_check(), ElementsAre());
    EXPECT_THAT(run_install(true), ElementsAre(error_status("updater unavailable: the public key is not Base64")));
    // Three warnings for three runs: unlike a failed check, an updater that cannot be made is
    // logged in the interactive run too, as well as being shown.
    EXPECT_EQ(log.text(),
              "warning updater unavailable: the public key is not Base64\n"
              "warning updater unavailable: the public key is not Base64\n"
              "warning updater unavailable: the public key is not Base64\n");
    // The key is read before any request goes out.
    EXPECT_TRUE(http->requests.empty());
}

TEST_F(UpdateFlows, CheckOnlyAnnouncesAndNothingMore) {
    offer(std::nullopt);
    LogCapture log("pexlor_desktop::update");
    EXPECT_THAT(run_check(),
                ElementsAre(event("update:available", {{"version", "1.2.0"}, {"currentVersion", "1.1.7"}, {"body", nullptr}})));
    EXPECT_EQ(log.text(), "info update available: 1.2.0\n");
    // One request means that the package was not fetched.
    ASSERT_EQ(http->requests.size(), 1u);
    EXPECT_EQ(http->requests[0].accept, "application/json");
}

TEST_F(UpdateFlows, InstallsInOrderAndLeaves) {
    // Once a version is offered, a silent and an interactive run do the same things and send the
    // same events.
    for (const bool interactive : {false, true}) {
        offer();
        // write_new_file refuses a path it already holds, and the folder number is part of the
        // expected path. Both must be reset, or the second round would differ from the first.
        installer->files.clear();
        installer->folders = 0;
        http->requests.clear();
        auto expected = installed_run(package.size());
        // prepare comes before the installer is opened, and the exit comes after the open
        // succeeded. "/PASSIVE" comes from the installMode in the configuration.
        expected.insert(expected.end(), {"prepare", "open C:\\Temp\\pexlor-update-1\\pexlor-setup.exe /PASSIVE", "exit 0"});
        EXPECT_THAT(run_install(interactive), ElementsAreArray(expected)) << interactive;
        EXPECT_EQ(installer->files.at("C:\\Temp\\pexlor-update-1\\pexlor-setup.exe"), bytes_of(package))
            << "the started file holds exactly the verified bytes";
        // The first request is the check and the second the package.
        ASSERT_EQ(http->requests.size(), 2u);
        EXPECT_EQ(http->requests[1].url, kPackageUrl);
        EXPECT_EQ(http->requests[1].accept, "application/octet-stream");
    }
}

TEST_F(UpdateFlows, DownloadWithoutLengthReportsEachChunk) {
    offer("Faster", false);
    // With no announced length, each progress event has a null total, and the run still finishes
    // because there is no total to fall short of.
    auto expected = installed_run(std::nullopt);
    expected.insert(expected.end(), {"prepare", "open C:\\Temp\\pexlor-update-1\\pexlor-setup.exe /PASSIVE", "exit 0"});
    EXPECT_THAT(run_install(true), ElementsAreArray(expected));
}

TEST_F(UpdateFlows, MsiGoesThroughTheInstallerService) {
    package = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(2992, 'm');
    // Called after the package was replaced, so the signature fits the new bytes; 8 bytes of
    // header and 2992 of filler make the usual 3000. The URL still ends in .exe, yet the file is
    // written as .msi: the content decides.
    offer();
    const auto lines = run_install(true);
    EXPECT_THAT(lines, ::testing::Contains("write C:\\Temp\\pexlor-update-1\\pexlor-setup.msi"));
    // Checks that these lines are present, not their order. The MSI path is quoted because it is
    // one argument of msiexec.
    EXPECT_THAT(lines, ::testing::IsSupersetOf(
                           {"prepare",
                            "open C:\\Windows\\system32\\msiexec.exe /i \"C:\\Temp\\pexlor-update-1\\pexlor-setup.msi\" /passive",
                            "exit 0"}));
}

TEST_F(UpdateFlows, FailedStartComesBack) {
    offer();
    // The fake writes its "open" line before it returns this error, so the attempt is still seen
    // in the journal.
    installer->open_error = "the shell could not start it (error 11)";
    auto expected = installed_run(package.size());
    // A failed open is followed by resume, which answers the earlier prepare, and by no exit: the
    // app goes on running. The run is silent, yet the error is sent, since the user has already
    // been told of the download.
    expected.insert(expected.end(), {"prepare", "open C:\\Temp\\pexlor-update-1\\pexlor-setup.exe /PASSIVE", "resume",
                                     error_status("update failed: the shell could not start it (error 11)")});
    EXPECT_THAT(run_install(false), ElementsAreArray(expected)) << "reported in both modes";
}

// Failures after the download started: reported, logged nowhere, nothing started.
TEST_F(UpdateFlows, NothingUnverifiedStarts) {
    // arrange runs inside the loop, after the fields are reset. downloaded tells whether the
    // "downloaded" event is expected: it is sent once the body is complete and before signature
    // and content are checked, so the first three cases have it.
    const struct {
        const char* name;
        std::function<void(UpdateFlows&)> arrange;
        bool downloaded;
        std::string reason;
    } cases[] = {
        {"bad signature",
         [](UpdateFlows& f) {
             f.offer();
             // Changes byte 1005 of the package after it was signed. The length still fits, so the
             // download completes and the signature check has to stop it.
             f.http->responses[kPackageUrl].chunks[1][5] ^= 1;
         },
         true, "the package's signature does not verify"},
        {"other key",
         [](UpdateFlows& f) {
             f.offer();
             // Edits the description the server already holds, so the other fields stay as offer()
             // wrote them.
             auto release = nlohmann::json::parse(f.http->responses[kCheckUrl].chunks[0]);
             // The id has eight characters like a real one, so the line keeps its length and the
             // different id is what gets reported.
             release["platforms"]["windows-x86_64-nsis"]["signature"] = TestKey("otherkey").signature(f.package);
             f.http->responses[kCheckUrl] = whole(release.dump());
         },
         true, "the package was signed with another key"},
        {"not an installer",
         [](UpdateFlows& f) {
             // Set before offer(), so the signature over these bytes is good and only the check of
             // the content can refuse them.
             f.package = std::string(3000, 'z');
             f.offer();
         },
         true, "the package is neither an installer program nor an MSI package"},
        {"cut short",
         [](UpdateFlows& f) {
             f.offer();
             // The announced length still says 3000, but only two chunks of 1000 arrive.
             f.http->responses[kPackageUrl].chunks.pop_back();
         },
         false, "the package was cut short: 2000 of 3000 bytes arrived"},
        {"404", [](UpdateFlows& f) { f.offer(); f.http->responses[kPackageUrl] = whole("", 404); }, false,
         "Download request failed with status: 404"},
        {"announced too large",
         [](UpdateFlows& f) {
             // One byte less than the announced 3000, so the announcement alone is enough to
             // refuse. The message counts whole MiB, hence "0 MiB".
             f.limits.package_bytes = 2999;
             f.offer();
         },
         false, "the package is larger than 0 MiB"},
        {"too large without a length",
         [](UpdateFlows& f) {
             // With no announcement the limit has to stop the body itself: the first 1000 bytes
             // fit, and the second chunk would make 2000.
             f.limits.package_bytes = 1500;
             f.offer("Faster", false);
         },
         false, "the package is larger than 0 MiB"},
        {"plain http package",
         [](UpdateFlows& f) {
             // The description itself comes over https; just the package address in it is plain
             // http, and it is refused after the "downloading" event.
             f.offer();
             auto release = nlohmann::json::parse(f.http->responses[kCheckUrl].chunks[0]);
             release["platforms"]["windows-x86_64-nsis"]["url"] = "http://updates.test/p.exe";
             f.http->responses[kCheckUrl] = whole(release.dump());
         },
         false, "the package URL http://updates.test/p.exe is not https"},
    };
    for (const auto& test : cases) {
        // Two cases change the limits and one the package, so both go back to their start values
        // before arrange runs.
        limits = {};
        package = tiny_pe(3000);
        test.arrange(*this);
        LogCapture log("pexlor_desktop::update");
        const auto lines = run_install(false);
        // Guards the indexing below: announcement, downloading and error are at least three lines.
        ASSERT_GE(lines.size(), 3u) << test.name;
        EXPECT_EQ(lines[0], kAvailable) << test.name;
        EXPECT_EQ(lines[1], kDownloading) << test.name;
        EXPECT_EQ(lines.back(), error_status("update failed: " + test.reason)) << test.name;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), kDownloaded), test.downloaded ? 1 : 0) << test.name;
        // No failed case may get as far as preparing, opening or exiting.
        for (const auto& line : lines) {
            EXPECT_FALSE(line.starts_with("open") || line == "prepare" || line.starts_with("exit")) << test.name << ": " << line;
        }
        // The failure goes to the window alone; the one log line is from the announcement.
        EXPECT_EQ(log.text(), "info update available: 1.2.0\n") << test.name;
    }
}

// A body may take 30 s plus its size at 64 KiB/s; the fake clock moves only as chunks arrive.
TEST_F(UpdateFlows, BodiesThatArriveTooSlowlyFail) {
    using namespace std::chrono_literals;
    // Cuts the bytes into pieces of the given size; the last piece may be shorter.
    const auto in_chunks = [](const std::string& bytes, std::size_t size, bool announced) {
        FakeResponse response{.status = 200, .content_length = std::nullopt, .chunks = {}};
        if (announced) response.content_length = std::to_string(bytes.size());
        for (std::size_t at = 0; at < bytes.size(); at += size) response.chunks.push_back(bytes.substr(at, size));
        return response;
    };
    const struct {
        const char* name;
        // A chunk that arrives too late is not counted in the message. At 11 s a chunk the third
        // comes at 33 s, past the roughly 30 s allowed, so 2000 bytes are reported. 1 MiB may take
        // 30 + 16 = 46 s: 16 chunks of 64 KiB need 45.92 s and pass, while in chunks of 60 KiB the
        // 17th comes at 48.79 s and fails.
        std::size_t package_size, chunk_size;
        bool announced;
        std::chrono::milliseconds per_chunk;
        std::string reason;  // empty: installed
    } cases[] = {
        {"three chunks in 27 s", 3000, 1000, true, 9s, ""},
        {"three chunks in 33 s", 3000, 1000, true, 11s, "the package is arriving too slowly: 2000 of 3000 bytes in 33.0 s"},
        {"unannounced, three chunks in 33 s", 3000, 1000, false, 11s,
         "the package is arriving too slowly: 2000 bytes in 33.0 s"},
        {"40 KB, a byte every 5 s", 40'000, 1, true, 5s, "the package is arriving too slowly: 6 of 40000 bytes in 35.0 s"},
        {"1 MiB at 64 KiB/s takes 46 s", 1 << 20, 64 << 10, true, 2870ms, ""},
        {"1 MiB at 60 KiB/s", 1 << 20, 60 << 10, true, 2870ms,
         "the package is arriving too slowly: 983040 of 1048576 bytes in 48.8 s"},
    };
    for (const auto& test : cases) {
        package = tiny_pe(test.package_size);
        offer();
        // Replaces the three chunks of offer() but keeps the same bytes, so the signature still
        // fits.
        http->responses[kPackageUrl] = in_chunks(package, test.chunk_size, test.announced);
        // Applies to the description's single chunk as well, and the clock is not set back between
        // cases. Time therefore has to count from the start of each body: in the first case the
        // check takes 9 s and the package 27 s, 36 s together, and the run still installs.
        http->per_chunk = test.per_chunk;
        installer->files.clear();
        installer->folders = 0;
        const auto lines = run_install(true);
        ASSERT_FALSE(lines.empty()) << test.name;
        if (test.reason.empty()) {
            EXPECT_EQ(lines.back(), "exit 0") << test.name;
        } else {
            EXPECT_EQ(lines.back(), error_status("update failed: " + test.reason)) << test.name;
            // A body that is too slow counts as not downloaded, so the event is missing too.
            EXPECT_EQ(std::count(lines.begin(), lines.end(), kDownloaded), 0) << test.name;
        }
    }

    // The check is held to the same rule.
    http->responses[kCheckUrl] = in_chunks(R"({"version":"1.2.0","url":"https://p","signature":"s"})", 10, true);
    // The 53 bytes come as five chunks of 10 and one of 3. The fifth arrives at exactly 30 s and
    // is accepted; the sixth, at 36 s, is too late, which leaves 50.
    http->per_chunk = 6s;
    EXPECT_THAT(run_install(true),
                ElementsAre(error_status(
                    "update check failed: the release description is arriving too slowly: 50 of 53 bytes in 36.0 s")));
}

// No hop is fetched before it passes the rule the first URL passed.
TEST_F(UpdateFlows, RedirectsAreFollowedOnlyWhereTheFirstUrlMayGo) {
    constexpr const char* kMirror = "https://mirror.test/pexlor-setup-1.2.0.exe";
    // first is the answer at the package URL and hops holds the answers behind it. fetched lists
    // each address asked for, so a refused target must be missing from it. The loop case has six
    // entries: the first request and five redirects, with the sixth redirect giving the error.
    const struct {
        const char* name;
        std::map<std::string, FakeResponse> hops;  // by URL, besides the package URL's own answer
        FakeResponse first;
        std::vector<std::string> fetched;  // after the check, in order
        std::string reason;                // empty: installed
    } cases[] = {
        {"to another https host", {}, redirect(kMirror), {kPackageUrl, kMirror}, ""},
        {"relative, then 308", {{"https://updates.test/dl/p.exe", redirect(kMirror, 308)}}, redirect("dl/p.exe", 301),
         {kPackageUrl, "https://updates.test/dl/p.exe", kMirror}, ""},
        {"to plain http", {}, redirect("http://mirror.test/p.exe"), {kPackageUrl},
         "the redirect to http://mirror.test/p.exe is not https"},
        {"to http on loopback, not allowed here", {}, redirect("http://127.0.0.1:9/p.exe", 307), {kPackageUrl},
         "the redirect to http://127.0.0.1:9/p.exe is not https"},
        {"in a loop", {}, redirect(kPackageUrl), std::vector<std::string>(6, kPackageUrl),
         "the package was redirected more than 5 times"},
        {"without a Location", {}, whole("", 302), {kPackageUrl}, "Download request failed with status: 302"},
        {"not modified is no redirect", {}, FakeResponse{.status = 304, .location = kMirror}, {kPackageUrl},
         "Download request failed with status: 304"},
    };
    for (const auto& test : cases) {
        offer();
        // Copied before the package URL gets its redirect. The mirror serves the same bytes, so
        // the signature holds whichever host delivers them.
        const FakeResponse package_response = http->responses[kPackageUrl];
        http->responses[kMirror] = package_response;
        // insert leaves existing entries alone, so a hop must use a URL that has no answer yet.
        http->responses.insert(test.hops.begin(), test.hops.end());
        http->responses[kPackageUrl] = test.first;
        http->requests.clear();
        installer->files.clear();
        installer->folders = 0;
        const auto lines = run_install(true);
        ASSERT_FALSE(lines.empty()) << test.name;
        EXPECT_EQ(lines.back(), test.reason.empty() ? "exit 0" : error_status("update failed: " + test.reason)) << test.name;
        std::vector<std::string> fetched;
        // Starts at 1 because request 0 is the check. Every hop must ask for the same content type
        // as the first request.
        for (std::size_t i = 1; i < http->requests.size(); ++i) {
            fetched.push_back(http->requests[i].url);
            EXPECT_EQ(http->requests[i].accept, "application/octet-stream") << test.name;
        }
        EXPECT_EQ(fetched, test.fetched) << test.name;
        // Removes the mirror and the hops, so one case cannot be answered by what another left.
        http->responses.clear();
    }

    // The check follows the same way.
    offer(std::nullopt);
    const FakeResponse description = http->responses[kCheckUrl];
    // A path without a host is resolved against the check URL, which gives the address used on the
    // next line.
    http->responses[kCheckUrl] = redirect("/api/v2/release.json", 307);
    http->responses["https://updates.test/api/v2/release.json"] = description;
    EXPECT_THAT(run_check(),
                ElementsAre(event("update:available", {{"version", "1.2.0"}, {"currentVersion", "1.1.7"}, {"body", nullptr}})));
    // The same host, but over http: staying on the server does not excuse the weaker scheme.
    http->responses[kCheckUrl] = redirect("http://updates.test/api/v2/release.json", 307);
    EXPECT_THAT(run_install(true), ElementsAre(error_status(
                                       "update check failed: the redirect to http://updates.test/api/v2/release.json is not https")));
}

// An executable needs both "MZ" and the PE mark at the offset stored at 0x3C. Cutting tiny_pe at
// 0x82 leaves "PE" without the two zero bytes after it, and a bare "MZ" ends before the offset
// field; both must be refused without reading past the end.
TEST(PackageKind, ByContent) {
    const struct {
        const char* name;
        std::string bytes;
        std::optional<PackageKind> kind;
    } cases[] = {
        {"PE", tiny_pe(), PackageKind::executable},
        {"MSI", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8), PackageKind::msi},
        {"MZ without PE", std::string("MZ") + std::string(100, '\0'), std::nullopt},
        {"PE signature cut off", tiny_pe().substr(0, 0x82), std::nullopt},
        {"short", "MZ", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& test : cases) {
        const auto kind = package_kind(bytes_of(test.bytes));
        // Turns a refusal into none, so one comparison covers both outcomes.
        EXPECT_EQ(kind ? std::optional(*kind) : std::nullopt, test.kind) << test.name;
    }
}

// One run at a time: requests while a run goes, with the task not yet run.
class UpdateRunGate : public UpdateFlows {
protected:
    // Uses the base fixture's obtain(), so the queued runs meet the same fake server, installer
    // and journal as the direct ones.
    std::shared_ptr<UpdateRuns> runs = std::make_shared<UpdateRuns>(obtain());

    // Runs tasks until none waits, including those queued by a running task, and returns the lines
    // of all of them.
    std::vector<std::string> run_tasks() {
        while (app->run_one_task()) {
        }
        return journal.take();
    }
    long opens(const std::vector<std::string>& lines) {
        return std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("open"); });
    }
};

TEST_F(UpdateRunGate, TwoInteractiveRequestsStartOneInstaller) {
    offer();
    runs->request_install(app, true);
    // The first run has not started yet, as tasks wait until run_tasks; the second request has to
    // join it and not queue another.
    runs->request_install(app, true);
    EXPECT_EQ(app->pending_tasks(), 1u);
    const auto lines = run_tasks();
    EXPECT_EQ(opens(lines), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), kDownloaded), 1);
    EXPECT_EQ(http->requests.size(), 2u) << "one check, one download";

    // The gate must open again when a run ends. This task is left waiting on purpose; the
    // fixture's destructor drops it.
    runs->request_install(app, true);
    EXPECT_EQ(app->pending_tasks(), 1u) << "the run ended; the next request starts one";
}

TEST_F(UpdateRunGate, ASilentRunJoinedByTheUserReports) {
    http->responses[kCheckUrl] = whole("", 204);
    runs->request_install(app, false);
    // Turns the waiting silent run into one that reports. A silent run against 204 sends nothing,
    // so the event below can come only from this request.
    runs->request_install(app, true);
    EXPECT_EQ(app->pending_tasks(), 1u);
    EXPECT_THAT(run_tasks(), ElementsAre(event("update:status", {{"status", "up_to_date"}, {"message", nullptr}})));
}

TEST_F(UpdateRunGate, ACheckDuringARunStartsNothing) {
    http->responses[kCheckUrl] = whole("", 204);
    runs->request_install(app, false);
    // Both checks are dropped, as the install run makes the same check itself.
    runs->request_check(app);
    runs->request_check(app);
    EXPECT_EQ(app->pending_tasks(), 1u);
    run_tasks();
    EXPECT_EQ(http->requests.size(), 1u);

    // With nothing running, a check starts its own task, and the second one is dropped while the
    // first still waits. The count of 2 below includes the request of the earlier run.
    runs->request_check(app);
    runs->request_check(app);
    EXPECT_EQ(app->pending_tasks(), 1u);
    run_tasks();
    EXPECT_EQ(http->requests.size(), 2u);
}

TEST_F(UpdateRunGate, AnInstallDuringACheckFollowsIt) {
    offer();
    runs->request_check(app);
    // A check alone would not install, so this request must be kept until the check is done. The
    // interactive one after it joins it, and one install follows.
    runs->request_install(app, false);
    runs->request_install(app, true);
    EXPECT_EQ(app->pending_tasks(), 1u);
    // The announcement appears twice: the check sends it, and the install that follows checks
    // again and sends its own.
    auto expected = std::vector<std::string>{kAvailable};  // the check-only run's
    for (auto& line : installed_run(package.size())) expected.push_back(line);
    expected.insert(expected.end(), {"prepare", "open C:\\Temp\\pexlor-update-1\\pexlor-setup.exe /PASSIVE", "exit 0"});
    EXPECT_THAT(run_tasks(), ElementsAreArray(expected));
    EXPECT_EQ(http->requests.size(), 3u) << "the check, then the install's own check and download";
}

}  // namespace
}  // namespace update_flows_test
}  // namespace pexlor::desktop
