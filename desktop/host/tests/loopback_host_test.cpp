#include "desktop/host/loopback_host.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

#include "desktop/host/event_stream.hpp"
#include "desktop/host/tests/fixture_assets.hpp"
#include "desktop/host/tests/raw_connection.hpp"
#include "desktop/host/tests/resident_memory.hpp"
#include "desktop/host/tests/stream_reader.hpp"

namespace pexlor::desktop {
namespace loopback_host_test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// What the host handed on, for the test to look at.
struct Recorder {
    // Guards the fields below. Commands and links are recorded without a notify, so wait_for suits
    // the stream counts and held; a wait for an entry in invoked or opened_links could last the
    // full ten seconds.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<std::string, json>> invoked;
    std::vector<std::string> opened_links;
    int streams_open = 0;
    int streams_closed = 0;
    AnswerSink held;  // the answer of a "held" command, for the test to give

    // Gives true as soon as the predicate holds and false if it still does not after 10 s. The
    // predicate runs with the mutex held and must not lock it again.
    bool wait_for(auto predicate) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, predicate);
    }
};

// More pieces than one send takes (64 buffers on Windows), some of them large.
TextPieces many_pieces() {
    TextPieces text(std::string("["));
    for (int i = 0; i < 300; ++i) {
        if (i > 0) text.append(std::string(","));
        // Text i has i characters, but every 50th (0, 50, up to 250) has 200,000. With 299 commas
        // and the two brackets, 601 texts are appended, and joined they are one valid JSON array
        // of about 1.2 MB.
        text.append("\"" + std::string(i % 50 == 0 ? 200'000 : i, static_cast<char>('a' + i % 26)) + "\"");
    }
    text.append(std::string("]"));
    return text;
}

class LoopbackHostTest : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef _WIN32
        std::signal(SIGPIPE, SIG_IGN);  // a closed page's socket must not end the test
#endif
        // The title has quotation marks in it, so that the served page API shows whether they were
        // escaped.
        HostConfig config{.assets = &fixture::frontend_assets(),
                          .page_api = "document.title = \"__PEXLOR_WINDOW_TITLE__\";",
                          .window_title = "Pexlor \"v1\"",
                          .favicon = "ICO",
                          .cookie_secret = "feedface",
                          .header_deadline = header_deadline};
        HostCallbacks callbacks{
            .invoke = [this](std::string command, json args, AnswerSink done) {
                {
                    std::lock_guard lock(recorder.mutex);
                    // Recorded before any answer is given, so a test that has its answer finds the
                    // command here.
                    recorder.invoked.emplace_back(command, args);
                }
                // The command's name picks the answer. No answer at all becomes a 503, a false
                // first member a "reject", and ready-made text goes into "resolve" as it stands.
                if (command == "gone") return done(std::nullopt);
                if (command == "fails") return done(InvokeAnswer{false, "invalid args"});
                if (command == "text") return done(InvokeAnswer{true, nullptr, TextPieces(R"({"as":"given"})")});
                if (command == "pieces") return done(InvokeAnswer{true, nullptr, many_pieces()});
                if (command == "state") {
                    // The keys after the text name the profiles this answer hands over whole; a
                    // stream of the same page may then get them by key.
                    return done(InvokeAnswer{true, nullptr, TextPieces(std::string("{}")),
                                             std::vector<std::string>{"a@1", "b@1"}});
                }
                // Returns without answering, so the request stays in flight until the test calls
                // the sink it finds in held.
                if (command == "held") {
                    std::lock_guard lock(recorder.mutex);
                    recorder.held = std::move(done);
                    recorder.changed.notify_all();
                    return;
                }
                // Answered later from another thread, as the program's main thread does.
                std::thread([done, args] { done(InvokeAnswer{true, {{"echo", args}}}); }).detach();
            },
            .open_external = [this](std::string url) {
                std::lock_guard lock(recorder.mutex);
                recorder.opened_links.push_back(url);
            },
            .stream_opened = [this] {
                std::lock_guard lock(recorder.mutex);
                ++recorder.streams_open;
                recorder.changed.notify_all();
            },
            .stream_closed = [this] {
                std::lock_guard lock(recorder.mutex);
                ++recorder.streams_closed;
                recorder.changed.notify_all();
            },
        };
        auto started = LoopbackHost::start(std::move(config), std::move(callbacks));
        // A fatal failure in SetUp makes GoogleTest skip the test's body, so a body starts with a
        // running host.
        ASSERT_TRUE(started.has_value()) << started.error();
        host = std::move(*started);
    }

    // The cookie alone is enough for a GET: pages, scripts and the event stream.
    httplib::Headers page_headers() const {
        return {{"Cookie", "pexlor=feedface"}};
    }
    // A command needs the Origin as well. It is built from the host's own address, because the
    // port is known only after the start.
    httplib::Headers command_headers() const {
        return {{"Cookie", "pexlor=feedface"}, {"Origin", host->address().origin()}};
    }
    httplib::Client client() const {
        httplib::Client c("127.0.0.1", static_cast<int>(host->address().port));
        c.set_read_timeout(10, 0);
        return c;
    }

    // SetUp copies this into the config. A derived fixture must therefore set it in its
    // constructor, which runs before SetUp; a change in a test's body would have no effect.
    std::chrono::milliseconds header_deadline = kHeaderDeadline;
    Recorder recorder;
    // Declared after recorder and so destroyed before it: callbacks made while the host shuts down
    // still find the recorder alive.
    std::unique_ptr<LoopbackHost> host;
};

TEST_F(LoopbackHostTest, ALaunchUrlOpensOneWindowOnceAndSetsTheCookie) {
    const auto first = host->mint_launch_url();
    const auto second = host->mint_launch_url();
    ASSERT_TRUE(first && second);
    const auto origin = host->address().origin();
    ASSERT_TRUE(first->starts_with(origin + "/_pexlor/launch?token=")) << *first;
    EXPECT_NE(*first, *second) << "each opening mints its own token";
    EXPECT_EQ(first->find("feedface"), std::string::npos) << "the cookie's secret never stands in a URL";

    auto c = client();
    const struct {
        const char* name;
        std::string path;
        int status;
    } uses[] = {
        {"first use", first->substr(origin.size()), 303},
        {"the same URL again", first->substr(origin.size()), 403},
        {"a made-up token", "/_pexlor/launch?token=feedface", 403},
        {"the other opening's URL", second->substr(origin.size()), 303},
    };
    // The uses run in this order against one host. The first spends its token, so the same URL is
    // then refused, while the other opening's token stays good in spite of the two refusals before
    // it. The made-up token is the cookie's own secret, which must not do as a launch token.
    for (const auto& use : uses) {
        const auto answer = c.Get(use.path);
        ASSERT_TRUE(answer) << use.name;
        EXPECT_EQ(answer->status, use.status) << use.name;
        if (use.status == 303) {
            EXPECT_EQ(answer->get_header_value("Location"), "/index.html") << use.name;
            EXPECT_EQ(answer->get_header_value("Set-Cookie"), "pexlor=feedface; HttpOnly; SameSite=Strict; Path=/");
        } else {
            EXPECT_FALSE(answer->has_header("Set-Cookie")) << use.name;
        }
    }
}

TEST_F(LoopbackHostTest, TakesTheLastPortAgainUnlessItIsBusy) {
    const auto port = host->address().port;
    // The callbacks stay empty, since these hosts are asked for nothing but their port.
    const auto start_on = [](unsigned preferred) {
        return LoopbackHost::start(
            {.assets = &fixture::frontend_assets(), .cookie_secret = "feedface", .preferred_port = preferred}, {});
    };
    // The fixture's host is still listening here, so the preferred port cannot be had; start must
    // succeed on another one and not fail.
    auto beside = start_on(port);
    ASSERT_TRUE(beside.has_value()) << beside.error();
    EXPECT_NE((*beside)->address().port, port) << "the port is busy: any free one";
    // The port has to be free before the next start asks for it, so the first host is stopped and
    // destroyed first.
    host->stop();
    host.reset();
    auto again = start_on(port);
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ((*again)->address().port, port);
}

TEST_F(LoopbackHostTest, ServesPagesWithThePolicyAndThePageApiFirst) {
    auto c = client();
    const auto page = c.Get("/index.html", page_headers());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html");
    EXPECT_EQ(page->get_header_value("Content-Security-Policy"),
              content_security_policy(fixture::frontend_assets(), "/index.html"));
    // The fixture's page writes its head tag in capitals and with an attribute; the script tag
    // must still come directly behind it, before any script of the page's own.
    EXPECT_NE(page->body.find(R"(<HEAD data-x="1"><script src="/_pexlor/page-api.js"></script>)"), std::string::npos)
        << page->body;
    // Without this header a browser keeps pages of other origins from reading the answer.
    EXPECT_FALSE(page->has_header("Access-Control-Allow-Origin"));

    const auto script = c.Get("/app.js", page_headers());
    ASSERT_TRUE(script);
    EXPECT_EQ(script->body, fixture::read_fixture_file("app.js"));
    EXPECT_EQ(script->get_header_value("Content-Type"), "text/javascript");
    // The policy goes with pages; a script is served without one.
    EXPECT_FALSE(script->has_header("Content-Security-Policy"));

    const auto api = c.Get("/_pexlor/page-api.js", page_headers());
    ASSERT_TRUE(api);
    // The placeholder is replaced together with its quotation marks by the title as a JSON string,
    // so the marks inside the title arrive escaped and the script stays valid.
    EXPECT_EQ(api->body, R"(document.title = "Pexlor \"v1\"";)");

    const auto icon = c.Get("/favicon.ico", page_headers());
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->body, "ICO");
    EXPECT_EQ(icon->get_header_value("Content-Type"), "image/x-icon");
}

TEST_F(LoopbackHostTest, RefusesWhatIsNotItsOwnPage) {
    auto c = client();
    const auto port = std::to_string(host->address().port);
    const struct {
        const char* name;
        httplib::Headers headers;
        int status;
    } cases[] = {
        {"no cookie", {}, 403},
        {"wrong cookie", {{"Cookie", "pexlor=feedfacf"}}, 403},
        {"foreign Host", {{"Cookie", "pexlor=feedface"}, {"Host", "evil.example:" + port}}, 403},
        {"localhost Host", {{"Cookie", "pexlor=feedface"}, {"Host", "localhost:" + port}}, 403},
        {"foreign Origin", {{"Cookie", "pexlor=feedface"}, {"Origin", "http://evil.example"}}, 403},
    };
    for (const auto& request : cases) {
        for (const auto* path : {"/index.html", "/_pexlor/page-api.js", "/_pexlor/events"}) {
            const auto answer = c.Get(path, request.headers);
            ASSERT_TRUE(answer) << request.name;
            EXPECT_EQ(answer->status, request.status) << request.name << " " << path;
            EXPECT_EQ(answer->body, "") << request.name << " " << path;
            // What a page asks, without its cookie, before it opens a refused stream again.
            EXPECT_EQ(answer->get_header_value("X-Pexlor-Host"), "pexlor") << request.name << " " << path;
        }
    }
    // OPTIONS is what a browser sends as a preflight. It gets the answer of every method other
    // than GET and POST, even with the right cookie and Origin.
    EXPECT_EQ(c.Options("/_pexlor/invoke", command_headers())->status, 405);
    EXPECT_EQ(recorder.streams_open, 0);
}

TEST_F(LoopbackHostTest, CommandsNeedOurOriginAndJson) {
    auto c = client();
    const std::string body = R"({"command":"state_get","args":{}})";
    // Each of the first four requests is wrong in one point only, so its status shows which check
    // refused it; the last one has everything and passes.
    const struct {
        const char* name;
        httplib::Headers headers;
        const char* type;
        int status;
    } cases[] = {
        {"no Origin", page_headers(), "application/json", 403},
        {"foreign Origin", {{"Cookie", "pexlor=feedface"}, {"Origin", "http://evil.example"}}, "application/json", 403},
        {"no cookie", {{"Origin", host->address().origin()}}, "application/json", 403},
        {"form post", command_headers(), "text/plain", 415},
        {"allowed", command_headers(), "application/json", 200},
    };
    for (const auto& request : cases) {
        const auto answer = c.Post("/_pexlor/invoke", request.headers, body, request.type);
        ASSERT_TRUE(answer) << request.name;
        EXPECT_EQ(answer->status, request.status) << request.name;
    }
    std::lock_guard lock(recorder.mutex);
    EXPECT_EQ(recorder.invoked.size(), 1u) << "only the allowed request reaches the dispatcher";
}

TEST_F(LoopbackHostTest, InvokeCarriesCommandAndArgsBothWays) {
    auto c = client();
    // answer is the whole body expected with a 200: the handler's value under "resolve" or its
    // message under "reject". For the other cases only the status is compared.
    const struct {
        const char* body;
        int status;
        std::string answer;
    } cases[] = {
        {R"({"command":"overlay_set_visible","args":{"visible":true}})", 200,
         R"({"resolve":{"echo":{"visible":true}}})"},
        {R"({"command":"state_get"})", 200, R"({"resolve":{"echo":{}}})"},
        {R"({"command":"fails","args":[1]})", 200, R"({"reject":"invalid args"})"},
        {R"({"command":"text"})", 200, R"({"resolve":{"as":"given"}})"},
        {R"({"command":"pieces"})", 200, R"({"resolve":)" + many_pieces().joined() + "}"},
        {R"({"command":"gone","args":{}})", 503, ""},
        {R"({"args":{}})", 400, ""},
        {R"({"command":7})", 400, ""},
        {R"(["state_get"])", 400, ""},
        {R"({"command":"state_get",)", 400, ""},

    };
    // Nested deeper than any command needs: refused before it reaches a handler.
    const auto deep = R"({"command":"a","args":)" + std::string(200, '[') + std::string(200, ']') + "}";
    // 200 nested arrays are well-formed JSON, so the 400 comes from their depth and not from a
    // syntax error.
    EXPECT_EQ(c.Post("/_pexlor/invoke", command_headers(), deep, "application/json")->status, 400);
    for (const auto& request : cases) {
        const auto answer = c.Post("/_pexlor/invoke", command_headers(), request.body, "application/json");
        ASSERT_TRUE(answer) << request.body;
        EXPECT_EQ(answer->status, request.status) << request.body;
        if (request.status == 200) {
            // Compared inside EXPECT_TRUE, so a mismatch prints the command's body and not the 1.2
            // MB that "pieces" answers with.
            EXPECT_TRUE(answer->body == request.answer) << request.body;
        }
    }
    std::lock_guard lock(recorder.mutex);
    // Six well-formed commands arrived, "gone" among them, as it is recorded before its answer is
    // withheld. The deeply nested body and the four malformed ones did not reach the handler.
    ASSERT_EQ(recorder.invoked.size(), 6u);
    EXPECT_EQ(recorder.invoked[0].first, "overlay_set_visible");
    EXPECT_EQ(recorder.invoked[0].second, json({{"visible", true}}));
    EXPECT_EQ(recorder.invoked[1].second, json::object()) << "missing args read as an empty object";
}

TEST_F(LoopbackHostTest, OpensOnlyWebMailAndPhoneLinks) {
    auto c = client();
    const struct {
        const char* url;
        int status;
    } cases[] = {
        {"https://example.com/guide", 204}, {"HTTP://example.com", 204}, {"mailto:help@example.com", 204},
        {"tel:+123", 204},                  {"file:///C:/Windows/system32/calc.exe", 400},
        {"javascript:alert(1)", 400},       {"ms-settings:", 400},       {"https:", 400},
        {"C:\\Windows\\notepad.exe", 400},
    };
    for (const auto& link : cases) {
        const auto answer = c.Post("/_pexlor/open", command_headers(), json({{"url", link.url}}).dump(), "application/json");
        ASSERT_TRUE(answer) << link.url;
        EXPECT_EQ(answer->status, link.status) << link.url;
    }
    std::lock_guard lock(recorder.mutex);
    // The accepted links arrive in the order they were sent, with their text unchanged: "HTTP"
    // keeps its capitals.
    EXPECT_EQ(recorder.opened_links,
              (std::vector<std::string>{"https://example.com/guide", "HTTP://example.com", "mailto:help@example.com",
                                        "tel:+123"}));
}

TEST_F(LoopbackHostTest, EventsReachEveryConnectedPage) {
    testing::StreamReader first, second;
    first.start("127.0.0.1", static_cast<int>(host->address().port), page_headers());
    second.start("127.0.0.1", static_cast<int>(host->address().port), page_headers());
    // Both streams must be open before the emit, or the event would miss the one still connecting.
    ASSERT_TRUE(recorder.wait_for([&] { return recorder.streams_open == 2; }));

    host->emit("state:changed", {{"overlayVisible", true}});
    host->emit("bad\nname", 1);
    const auto frame = "event: state:changed\ndata: {\"overlayVisible\":true}\n\n";
    EXPECT_TRUE(first.wait_for_text(frame));
    EXPECT_TRUE(second.wait_for_text(frame));
    std::lock_guard lock(first.mutex);
    EXPECT_EQ(first.received.find("bad"), std::string::npos);
}

// The data of every state:changed frame a stream received, in order.
std::vector<json> state_frames(testing::StreamReader& reader) {
    std::lock_guard lock(reader.mutex);
    std::vector<json> frames;
    static constexpr std::string_view kStart = "event: state:changed\ndata: ";
    // Finds the start of a frame and parses up to the next line break, which ends the data because
    // a frame's data is a single line. The next search begins inside the data just read, so no
    // frame is taken twice.
    for (auto at = reader.received.find(kStart); at != std::string::npos; at = reader.received.find(kStart, at)) {
        at += kStart.size();
        frames.push_back(json::parse(reader.received.substr(at, reader.received.find('\n', at) - at)));
    }
    return frames;
}

std::shared_ptr<const StateParts> state_of(std::vector<std::pair<std::string, std::string>> profiles) {
    // The head ends and the tail begins with the comma that joins it to the members written
    // between them, so the three together are one JSON object.
    StateParts parts{.head = R"({"activeProfileId":null,)", .profiles = {}, .tail = R"(,"settings":{}})"};
    for (auto& [key, text] : profiles)
        parts.profiles.push_back({std::move(key), TextPieces(std::move(text))});
    return std::make_shared<const StateParts>(std::move(parts));
}

TEST_F(LoopbackHostTest, StateGoesInFullOnlyWhereTheStreamLacksIt) {
    const auto port = static_cast<int>(host->address().port);
    testing::StreamReader first, second;
    // A stream receives its events in the order they were emitted, so a reader that has the mark
    // has the state before it too. The line break at the end of the awaited text keeps mark 1 from
    // being found in a mark 10.
    const auto emit_and_wait = [&](std::shared_ptr<const StateParts> parts, int mark,
                                   std::initializer_list<testing::StreamReader*> readers) {
        host->emit_state("state:changed", std::move(parts));
        host->emit("mark", mark);
        for (auto* reader : readers)
            ASSERT_TRUE(reader->wait_for_text("event: mark\ndata: " + std::to_string(mark) + "\n"));
    };
    first.start("127.0.0.1", port, page_headers());
    ASSERT_TRUE(recorder.wait_for([&] { return recorder.streams_open == 1; }));
    emit_and_wait(state_of({{"a@1", R"({"id":"a"})"}, {"b@1", R"({"id":"b"})"}}), 1, {&first});
    // Connected only after the first snapshot, which it therefore does not get: its first frame is
    // the second snapshot, with both profiles in full.
    second.start("127.0.0.1", port, page_headers());
    ASSERT_TRUE(recorder.wait_for([&] { return recorder.streams_open == 2; }));
    // b changed; a is as the first stream has it, new to the second.
    emit_and_wait(state_of({{"a@1", R"({"id":"a"})"}, {"b@2", R"({"id":"b","n":2})"}}), 2, {&first, &second});
    // a dropped and back: the first stream no longer holds it.
    emit_and_wait(state_of({{"b@2", R"({"id":"b","n":2})"}}), 3, {&first, &second});
    emit_and_wait(state_of({{"a@1", R"({"id":"a"})"}, {"b@2", R"({"id":"b","n":2})"}}), 4, {&first, &second});

    // Builds the state a page should receive: in profiles a string stands for a text the page
    // already holds, an object for one sent in full. profileKeys lists every profile in either
    // case.
    const auto state = [](json profiles, json keys) {
        return json{{"activeProfileId", nullptr}, {"profiles", profiles}, {"profileKeys", keys}, {"settings", json::object()}};
    };
    const json a = {{"id", "a"}}, b1 = {{"id", "b"}}, b2 = {{"id", "b"}, {"n", 2}};
    EXPECT_EQ(state_frames(first), (std::vector<json>{
                                       state({a, b1}, {"a@1", "b@1"}),
                                       state({"a@1", b2}, {"a@1", "b@2"}),
                                       state({"b@2"}, {"b@2"}),
                                       state({a, "b@2"}, {"a@1", "b@2"}),
                                   }));
    // One frame fewer than the first stream. From the third snapshot on both streams were last
    // sent the same profiles, so their frames are alike.
    EXPECT_EQ(state_frames(second), (std::vector<json>{
                                        state({a, b2}, {"a@1", "b@2"}),
                                        state({"b@2"}, {"b@2"}),
                                        state({a, "b@2"}, {"a@1", "b@2"}),
                                    }));
}

// A stream starts from the profiles a command's answer handed its own page
// whole (state_get): those go by key in its first frame, the rest in full. A
// page is known by the name it gives both; no name, or another's, is no match.
TEST_F(LoopbackHostTest, AStreamStartsFromWhatItsPageWasGiven) {
    const auto port = static_cast<int>(host->address().port);
    const json a = {{"id", "a"}}, b2 = {{"id", "b"}, {"n", 2}};
    struct Case {
        const char* name;
        std::string stream_path;
        std::string command;
        json first_profiles;  // of the first frame
    };
    const Case cases[] = {
        {"its own page's answer", "/_pexlor/events?page=p-1", R"({"command":"state","page":"p-1"})", {"a@1", b2}},
        {"another page's answer", "/_pexlor/events?page=p-1", R"({"command":"state","page":"p-2"})", {a, b2}},
        {"an answer naming no page", "/_pexlor/events?page=p-1", R"({"command":"state"})", {a, b2}},
        {"a stream naming no page", "/_pexlor/events", R"({"command":"state","page":""})", {a, b2}},
        {"a name that is no name", "/_pexlor/events?page=p%201", R"({"command":"state","page":"p%201"})", {a, b2}},
        {"an answer without keys", "/_pexlor/events?page=p-1", R"({"command":"text","page":"p-1"})", {a, b2}},
    };
    // Counts up with the cases. The reader of an earlier case hangs up at the end of its round,
    // but streams_open is never lowered, so each round waits for the running total.
    int opened = 0;
    for (const Case& c : cases) {
        testing::StreamReader page;
        page.start("127.0.0.1", port, page_headers(), c.stream_path);
        ++opened;
        ASSERT_TRUE(recorder.wait_for([&] { return recorder.streams_open == opened; })) << c.name;
        // The stream is already open when this answer is made and has had no snapshot yet, so the
        // keys in the answer must reach a running stream and shape its first frame.
        const auto answer = client().Post("/_pexlor/invoke", command_headers(), c.command, "application/json");
        ASSERT_TRUE(answer && answer->status == 200) << c.name;
        // b changed since the answer was made.
        host->emit_state("state:changed", state_of({{"a@1", R"({"id":"a"})"}, {"b@2", R"({"id":"b","n":2})"}}));
        // The same state once more: both profiles were in the frame before, so both now go by key,
        // whatever that first frame held in full.
        host->emit_state("state:changed", state_of({{"a@1", R"({"id":"a"})"}, {"b@2", R"({"id":"b","n":2})"}}));
        host->emit("mark", opened);
        ASSERT_TRUE(page.wait_for_text("event: mark\ndata: " + std::to_string(opened) + "\n")) << c.name;
        const auto frames = state_frames(page);
        ASSERT_EQ(frames.size(), 2u) << c.name;
        // In the matching case "a" goes by key, as the answer named a@1. "b" goes in full in every
        // case, because the answer named b@1 and the state has b@2.
        EXPECT_EQ(frames[0]["profiles"], c.first_profiles) << c.name;
        EXPECT_EQ(frames[0]["profileKeys"], json({"a@1", "b@2"})) << c.name;
        EXPECT_EQ(frames[1]["profiles"], json({"a@1", "b@2"})) << c.name << ": the next frame as ever";
    }
}

// A state published while a command runs goes after its answer, and the
// calls before it is made share one snapshot, the newest; a call made while
// it is being made gets one of its own.
TEST_F(LoopbackHostTest, PublishedStateWaitsForTheAnswerAndSharesOneSnapshot) {
    testing::StreamReader page;
    page.start("127.0.0.1", static_cast<int>(host->address().port), page_headers());
    ASSERT_TRUE(recorder.wait_for([&] { return recorder.streams_open == 1; }));
    std::atomic<int> builds{0};
    // Returns a maker and not a finished state. The count of its runs shows which calls were
    // carried out and which were replaced by a later one.
    const auto state_n = [&](int n) {
        return [&builds, n] {
            ++builds;
            return state_of({{"p@" + std::to_string(n), R"({"id":"p"})"}});
        };
    };
    // The request blocks until its command is answered, so it needs a thread of its own while the
    // test goes on.
    std::thread command([&] {
        auto c = client();
        const auto answer = c.Post("/_pexlor/invoke", command_headers(), R"({"command":"held"})", "application/json");
        EXPECT_TRUE(answer && answer->status == 200);
    });
    ASSERT_TRUE(recorder.wait_for([&] { return static_cast<bool>(recorder.held); }));
    for (int n = 1; n <= 5; ++n) host->publish_state("state:changed", state_n(n));
    // emit does not wait for the command as publish_state does. Once this mark has arrived the
    // stream is known to work, so a missing state frame means that it is held back and not just
    // late.
    host->emit("mark", 1);
    ASSERT_TRUE(page.wait_for_text("event: mark\ndata: 1\n"));
    EXPECT_TRUE(state_frames(page).empty()) << "nothing while the command is in flight";
    // Moved out under the lock but called after it is released, so that the recorder is not locked
    // while the host acts on the answer.
    AnswerSink done;
    {
        std::lock_guard lock(recorder.mutex);
        done = std::move(recorder.held);
    }
    done(InvokeAnswer{true, true});
    command.join();
    ASSERT_TRUE(page.wait_for_text(R"("profileKeys":["p@5"])"));
    // Five calls and one build: only the fifth call's maker ran, as the key p@5 above shows.
    EXPECT_EQ(builds.load(), 1);
    EXPECT_EQ(state_frames(page).size(), 1u);

    // A change while the snapshot is being made is published after it.
    host->publish_state("state:changed", [&] {
        host->publish_state("state:changed", state_n(7));
        return state_n(6)();
    });
    ASSERT_TRUE(page.wait_for_text(R"("profileKeys":["p@7"])"));
    const auto frames = state_frames(page);
    // In order: p@5 from before, p@6 whose maker was running, and p@7, which was published from
    // inside that maker. Neither of the last two may swallow the other.
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[1]["profileKeys"], json({"p@6"}));
}

TEST_F(LoopbackHostTest, APageThatStopsReadingIsDropped) {
    // This connection asks for the stream and then reads nothing from it, yet it stays open until
    // the test ends, so the host has to end the stream itself.
    testing::RawConnection page(host->address().port);
    ASSERT_TRUE(page.send("GET /_pexlor/events HTTP/1.1\r\nHost: 127.0.0.1:" +
                          std::to_string(host->address().port) + "\r\nCookie: pexlor=feedface\r\n\r\n"));
    ASSERT_TRUE(recorder.wait_for([&] { return recorder.streams_open == 1; }));
    // Far more than the socket buffers hold: without a bound the queue keeps it all.
    const std::string megabyte = json(std::string(std::size_t{1} << 20, 'x')).dump();
    // At most 512 texts of 1 MiB each. The loop stops as soon as the host has dropped the stream,
    // and the short pause gives the host time to send and to notice.
    for (int i = 0; i < 512 && host->stream_count() > 0; ++i) {
        host->emit_text("big", megabyte);
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(recorder.wait_for([&] { return recorder.streams_closed == 1; }));
    EXPECT_EQ(host->stream_count(), 0u);
}

TEST_F(LoopbackHostTest, AClosedPageEndsItsStream) {
    {
        testing::StreamReader reader;
        reader.start("127.0.0.1", static_cast<int>(host->address().port), page_headers());
        ASSERT_TRUE(recorder.wait_for([&] { return recorder.streams_open == 1; }));
        EXPECT_EQ(host->stream_count(), 1u);
    }  // the reader hangs up
    // The test emits nothing after the hang-up, so the host must notice the close without an event
    // of the test's to send.
    EXPECT_TRUE(recorder.wait_for([&] { return recorder.streams_closed == 1; }));
    EXPECT_EQ(host->stream_count(), 0u);
}

TEST_F(LoopbackHostTest, CloseWindowsTellsPagesAndEndsTheirStreams) {
    testing::StreamReader reader;
    reader.start("127.0.0.1", static_cast<int>(host->address().port), page_headers());
    ASSERT_TRUE(recorder.wait_for([&] { return recorder.streams_open == 1; }));
    host->close_windows();
    EXPECT_TRUE(reader.wait_for_text("event: pexlor:close-window\n"));
    EXPECT_TRUE(recorder.wait_for([&] { return recorder.streams_closed == 1; }));
    // Polled for up to 500 * 10 ms = 5 s, because the end may reach the reader a little after the
    // host has counted the stream as closed.
    for (int i = 0; i < 500 && !reader.ended; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(reader.ended) << "the stream ended from the host's side";
}

// The head of a request; `extra` lines go before the blank line.
std::string request_head(std::string_view start, unsigned port, std::string_view extra) {
    // Each line in extra must bring its own CR LF; the last one written here then makes the blank
    // line that ends the head.
    return std::string(start) + "\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" + std::string(extra) + "\r\n";
}

// Reads the three digits behind "HTTP/1.1 ", at index 9. Anything too short or with another start
// gives 0, an empty answer included, so a close without an answer can be told from a refusal.
int status_of(std::string_view response) {
    if (!response.starts_with("HTTP/1.1 ") || response.size() < 12) return 0;
    return std::stoi(std::string(response.substr(9, 3)));
}

TEST_F(LoopbackHostTest, RefusesOnTheHeadAloneAndNeverReadsTheBody) {
    const auto port = host->address().port;
    const std::string origin = "Origin: " + host->address().origin() + "\r\n";
    const std::string cookie = "Cookie: pexlor=feedface\r\n";
    const std::string json_type = "Content-Type: application/json\r\n";
    const std::string huge = "Content-Length: 209715200\r\n";  // 200 MiB
    // Apart from "no length" and the oversized head, every case announces 200 MiB. A host that
    // read the body before it decided would wait for bytes that are sent only after the answer was
    // received.
    const struct {
        const char* name;
        std::string head;
        int status;
    } cases[] = {
        {"no cookie", request_head("POST /_pexlor/invoke HTTP/1.1", port, origin + json_type + huge), 403},
        {"foreign Origin",
         request_head("POST /_pexlor/invoke HTTP/1.1", port, cookie + "Origin: http://evil.example\r\n" + json_type + huge),
         403},
        {"a form", request_head("POST /_pexlor/invoke HTTP/1.1", port, cookie + origin + "Content-Type: text/plain\r\n" + huge),
         415},
        {"no length", request_head("POST /_pexlor/invoke HTTP/1.1", port, cookie + origin + json_type), 411},
        {"beyond the largest command", request_head("POST /_pexlor/invoke HTTP/1.1", port, cookie + origin + json_type + huge),
         413},
        {"PUT", request_head("PUT /_pexlor/invoke HTTP/1.1", port, cookie + origin + json_type + huge), 405},
        // Each check before the next: a wrong method outranks a missing cookie,
        // a missing cookie a wrong type; "a form" has a huge length too.
        {"PUT without a cookie", request_head("PUT /_pexlor/invoke HTTP/1.1", port, huge), 405},
        {"a form without a cookie",
         request_head("POST /_pexlor/invoke HTTP/1.1", port, origin + "Content-Type: text/plain\r\n" + huge), 403},
        {"17 KiB of headers", request_head("GET /index.html HTTP/1.1", port, cookie + "X-Fill: " + std::string(17u << 10, 'a') + "\r\n"),
         431},
    };
    for (const auto& request : cases) {
        testing::RawConnection connection(port);
        ASSERT_TRUE(connection.send(request.head)) << request.name;
        // The answer comes before any body byte was sent, and the host hangs up.
        EXPECT_EQ(status_of(connection.receive_all()), request.status) << request.name;
        const std::string chunk(64u << 10, 'x');
        std::size_t sent = 0;
        while (sent < (200u << 20) && connection.send(chunk)) sent += chunk.size();
        // Some bytes still fit into socket buffers after the host has hung up, so the bound is 16
        // MiB and not zero. Reaching it would mean that someone was still taking the body.
        EXPECT_LT(sent, 16u << 20) << request.name << ": the host kept reading the body";
    }
    std::lock_guard lock(recorder.mutex);
    // None of these heads led to a command, not even those with the right cookie and Origin.
    EXPECT_TRUE(recorder.invoked.empty());
}

// Field lines of "X:" and nothing else: a head that never ends, each piece
// ending two bytes into a field line, so that no read leaves more than those
// two bytes unparsed.
const std::string kEndlessFields = [] {
    // Four bytes, 256 times, make a piece of 1024 bytes. Each begins with CR LF and ends in "X:",
    // so pieces sent one after another never form the blank line that would end the head.
    std::string piece;
    for (int i = 0; i < 256; ++i) piece += "\r\nX:";
    return piece;
}();

struct EndlessHead {
    std::size_t sent = 0;  // head bytes sent when the host answered or hung up
    // True for an answer as well as for a close without one; false if the connection was still
    // open when the sender gave up, or was never let in.
    bool refused = false;
    int status = 0;  // of the answer, 0 for none
};

// Sends the request line, Host, then "X:" and kEndlessFields without end
// until the host answers or hangs up, for at most 8 s and 1 MiB. Past the
// limit it waits for the answer before it sends more.
EndlessHead send_endless_head(unsigned port) {
    constexpr std::size_t kBytesAtMost = 1u << 20;
    testing::RawConnection connection(port);
    EndlessHead result;
    const auto start = "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nX:";
    if (!connection.send(start)) return result;  // not even let in: no refusal this test looks for
    result.sent = start.size();
    const auto end = std::chrono::steady_clock::now() + 8s;
    bool owed = false;
    while (result.sent < kBytesAtMost && std::chrono::steady_clock::now() < end) {
        // Example with a port of five digits: the start is 51 bytes, and 16 pieces bring it to 51
        // + 16 * 1024 = 16435, past the limit of 16384. The next round then waits up to 2 s for
        // the host before it sends more.
        const bool over = result.sent > kHeaderBytesMax;
        if (connection.readable(over && !owed ? 2000ms : 1ms)) {
            result.status = status_of(connection.receive_all());
            result.refused = true;
            return result;
        }
        // The long wait is granted once. After it a host that has still not answered gets piece
        // after piece again, so its missing limit shows in sent.
        owed = owed || over;
        if (!connection.send(kEndlessFields)) {
            // The host hung up and the send failed before an answer was seen; this counts as a
            // refusal with status 0.
            result.refused = true;
            return result;
        }
        result.sent += kEndlessFields.size();
    }
    return result;
}

TEST_F(LoopbackHostTest, AHeadWithoutEndIsRefusedAtItsLimitWhateverTheReads) {
    const auto port = host->address().port;
    const auto resident_before = testing::resident_bytes();
    ASSERT_GT(resident_before, 0u);
    // Given its full size before the threads start and not grown later, so the reference each
    // thread writes through stays valid.
    std::vector<EndlessHead> results(4);
    std::vector<std::thread> clients;
    for (auto& result : results) clients.emplace_back([&result, port] { result = send_endless_head(port); });
    for (auto& client : clients) client.join();
    for (const auto& result : results) {
        EXPECT_TRUE(result.refused) << "still open after " << result.sent << " bytes of head";
        // At most 16384 + 1024 = 17408 bytes: the piece that crosses the limit is still sent, and
        // the host must refuse before another one follows.
        EXPECT_LE(result.sent, kHeaderBytesMax + kEndlessFields.size()) << "refused only past the limit and one more piece";
        // A close without a readable answer is accepted too, but an answer that did arrive must be
        // 431.
        if (result.status != 0) {
            EXPECT_EQ(result.status, 431);
        }
    }
    // The host kept none of it: one connection of this used to hold 20 times its bytes.
    const auto resident_after = testing::resident_bytes();
    // Four heads of at most 17 KiB come to 68 KiB, so growth near 16 MiB could not come from the
    // bytes sent but only from what was built out of them.
    EXPECT_LT(resident_after, resident_before + (16u << 20))
        << "resident " << (resident_before >> 20) << " MiB before, " << (resident_after >> 20) << " MiB after";
}

// A whole head of exactly `size` bytes whose fields are all short lines,
// written a kilobyte at a time so that it takes many reads.
std::string short_line_head(unsigned port, std::size_t size) {
    // "Connection: close" makes the host hang up after a 200 as well, which receive_all needs in
    // order to return.
    auto head = "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nCookie: pexlor=feedface\r\n"
                "Connection: close\r\n";
    // What is left once the closing CR LF is taken off. size must be well above the length of the
    // fixed lines, as this unsigned difference would otherwise wrap around.
    const std::size_t filler = size - head.size() - 2;
    // The "X:" lines are four bytes each, so a remainder goes into one "Y:" line of 4 + remainder
    // bytes. With 10 bytes to fill the remainder is 2: "Y:yy" and its CR LF take 6, and one "X:"
    // line takes the other 4.
    head += std::string(filler % 4 == 0 ? "" : "Y:" + std::string(filler % 4, 'y') + "\r\n");
    while (head.size() + 2 < size) head += "X:\r\n";
    return head + "\r\n";
}

TEST_F(LoopbackHostTest, TheHeadLimitCountsEveryReadToItsLastByte) {
    const auto port = host->address().port;
    const struct {
        // Exactly at the limit the head is still served; a single byte more is refused.
        std::size_t size;
        int status;
    } cases[] = {{kHeaderBytesMax, 200}, {kHeaderBytesMax + 1, 431}};
    for (const auto& request : cases) {
        const auto head = short_line_head(port, request.size);
        ASSERT_EQ(head.size(), request.size);
        testing::RawConnection connection(port);
        for (std::size_t at = 0; at < head.size(); at += 1024) {
            // Each of these sends must succeed: in the longer case the limit is crossed only by
            // the last one, which carries a single byte (16385 = 16 * 1024 + 1).
            ASSERT_TRUE(connection.send(std::string_view(head).substr(at, 1024))) << request.size;
            std::this_thread::sleep_for(2ms);
        }
        EXPECT_EQ(status_of(connection.receive_all()), request.status) << request.size << " bytes of head";
    }
}

TEST_F(LoopbackHostTest, MalformedFramingIsAnswered400AndClosed) {
    const auto port = host->address().port;
    // Everything a command needs except its length, so that a 400 can come only from the framing
    // added in each case.
    const std::string command = "Cookie: pexlor=feedface\r\nOrigin: " + host->address().origin() +
                                "\r\nContent-Type: application/json\r\n";
    // 18446744073709551616 is one more than a std::uint64_t holds and would wrap to 0. Repeated
    // lengths are refused even when they agree, and so is a list in one field. The GET shows that
    // the rule is not for commands alone.
    const struct {
        const char* name;
        std::string head;
    } cases[] = {
        {"a length past 2^64",
         request_head("POST /_pexlor/invoke HTTP/1.1", port, command + "Content-Length: 18446744073709551616\r\n")},
        {"a length, then chunked", request_head("POST /_pexlor/invoke HTTP/1.1", port,
                                                command + "Content-Length: 2\r\nTransfer-Encoding: chunked\r\n")},
        {"chunked, then a length", request_head("POST /_pexlor/invoke HTTP/1.1", port,
                                                command + "Transfer-Encoding: chunked\r\nContent-Length: 2\r\n")},
        {"two lengths", request_head("POST /_pexlor/invoke HTTP/1.1", port,
                                     command + "Content-Length: 2\r\nContent-Length: 3\r\n")},
        {"one length twice", request_head("POST /_pexlor/invoke HTTP/1.1", port,
                                          command + "Content-Length: 2\r\nContent-Length: 2\r\n")},
        {"a list of lengths", request_head("POST /_pexlor/invoke HTTP/1.1", port, command + "Content-Length: 2, 2\r\n")},
        {"a GET with two lengths",
         request_head("GET /index.html HTTP/1.1", port, "Cookie: pexlor=feedface\r\nContent-Length: 0\r\nContent-Length: 0\r\n")},
        {"a broken version", request_head("GET /index.html HTTP/1.1x", port, "Cookie: pexlor=feedface\r\n")},
    };
    for (const auto& request : cases) {
        testing::RawConnection connection(port);
        // The two bytes are the body that the heads with a length of 2 announce, so nothing is
        // missing that the host could wait for.
        ASSERT_TRUE(connection.send(request.head + "{}")) << request.name;
        // receive_all returns only once the host has hung up.
        EXPECT_EQ(status_of(connection.receive_all()), 400) << request.name;
    }
    // Any transfer coding, on a GET whose "body" is a second request and on a
    // command that also gives a length: one 400, then the close.
    const std::string codings[] = {"chunked", "gzip", "identity", "chunked, gzip", "gzip, chunked", "CHUNKED", ""};
    // A complete, valid request placed where the GET's chunked body would stand. A host that
    // ignored the transfer coding would take it for the next request and answer a second time.
    const std::string second = request_head("GET /index.html HTTP/1.1", port, "Cookie: pexlor=feedface\r\n");
    for (const auto& coding : codings) {
        const std::string te = "Transfer-Encoding: " + coding + "\r\n";
        // 23 is the true length of the command's body, so the transfer coding is the only thing
        // wrong with the second head.
        const std::string heads[] = {
            request_head("GET /index.html HTTP/1.1", port, "Cookie: pexlor=feedface\r\n" + te) + second,
            request_head("POST /_pexlor/invoke HTTP/1.1", port, command + te + "Content-Length: 23\r\n") +
                R"({"command":"state_get"})",
        };
        for (const auto& head : heads) {
            testing::RawConnection connection(port);
            ASSERT_TRUE(connection.send(head)) << coding;
            const auto answer = connection.receive_all();
            EXPECT_EQ(status_of(answer), 400) << "Transfer-Encoding: " << coding << "\n" << head;
            // The search starts at index 1 to pass over the answer's own status line at index 0; a
            // second status line would mean that the bytes behind the head were answered too.
            EXPECT_EQ(answer.find("HTTP/1.1 ", 1), std::string::npos) << "answered twice: " << coding;
        }
    }
    std::lock_guard lock(recorder.mutex);
    EXPECT_TRUE(recorder.invoked.empty());
}

TEST_F(LoopbackHostTest, KeepsAnsweringItsPageWhileOthersHoldConnections) {
    const auto port = host->address().port;
    // Read by all the client threads below and cleared at the end of the test; it is what lets
    // their loops finish.
    std::atomic<bool> attacking{true};
    // 500 connections that send one byte every 2 s, each reopened when the host drops it.
    std::thread drip([&] {
        std::vector<std::unique_ptr<testing::RawConnection>> held;
        while (attacking) {
            for (auto& connection : held) {
                // A failed send is how the client learns that the host has dropped the connection.
                // The new one sends its first byte in the next round.
                if (!connection->send("G")) connection = std::make_unique<testing::RawConnection>(port);
            }
            while (held.size() < 500) held.push_back(std::make_unique<testing::RawConnection>(port));
            // 20 * 100 ms make the two seconds between bytes, slept in short steps so that the
            // thread ends soon after the flag is cleared.
            for (int i = 0; i < 20 && attacking; ++i) std::this_thread::sleep_for(100ms);
        }
    });
    // 50 request lines that never end.
    std::vector<std::thread> endless;
    for (int i = 0; i < 50; ++i) {
        endless.emplace_back([&] {
            // 5 + 4096 = 4101 bytes with no line break, sent again and again. Four of them, 16404
            // bytes, already exceed the 16384 a head may have, so the host has to close and the
            // thread opens the next connection.
            const std::string line = "GET /" + std::string(4096, 'a');
            while (attacking) {
                testing::RawConnection connection(port);
                while (attacking && connection.send(line)) {
                }
            }
        });
    }
    // Gives the held connections time to build up before the first call is made.
    std::this_thread::sleep_for(500ms);

    auto page = client();
    page.set_keep_alive(true);
    page.set_tcp_nodelay(true);  // as browsers do
    // Slow is not the fault looked for here (the benchmark times it); refused or dropped is.
    page.set_read_timeout(60, 0);
    int answered = 0;
    // Failures are gathered here and not asserted in the loop: leaving the test early would
    // destroy threads that are still running, and std::thread ends the whole process then.
    std::string failures;
    // With 25 ms after each, 200 calls take at least 5 s, long enough to span more than two rounds
    // of the slow connections.
    for (int call = 0; call < 200; ++call) {
        const auto answer = page.Post("/_pexlor/invoke", command_headers(), R"({"command":"state_get"})", "application/json");
        if (answer && answer->status == 200) {
            ++answered;
        } else {
            failures += answer ? std::to_string(answer->status) + " " : httplib::to_string(answer.error()) + "; ";
        }
        std::this_thread::sleep_for(25ms);
    }
    // Must come before the joins, which would otherwise wait for loops that never end.
    attacking = false;
    drip.join();
    for (auto& thread : endless) thread.join();
    EXPECT_EQ(answered, 200) << failures;
}

// The same host with a head deadline short enough to wait out.
class LoopbackHostDeadlineTest : public LoopbackHostTest {
protected:
    LoopbackHostDeadlineTest() { header_deadline = 500ms; }
};

TEST_F(LoopbackHostDeadlineTest, ATricklingHeadIsClosedAtItsDeadlineThoughEveryReadEnds) {
    const auto port = host->address().port;
    testing::StreamReader page;
    page.start("127.0.0.1", static_cast<int>(port), page_headers());
    ASSERT_TRUE(recorder.wait_for([&] { return recorder.streams_open == 1; }));

    // Four bytes every 50 ms: far from the size limit, and never a read
    // that lasts: a timeout renewed by each read would never end it.
    testing::RawConnection trickle(port);
    // Taken before the first byte is sent. The host counts its deadline from that byte, so
    // open_for cannot come out shorter than the deadline.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(trickle.send("GET /index.html HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nX:"));
    bool closed = false;
    while (!closed && std::chrono::steady_clock::now() < started + 5s) {
        // Waits up to 50 ms for the host, then sends four bytes more; either something to read or
        // a failed send ends the loop. Even over the whole 5 s that makes about 100 rounds and 400
        // bytes, so the size limit plays no part.
        closed = trickle.readable(50ms) || !trickle.send("\r\nX:");
    }
    const auto open_for = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(closed) << "still open after 5 s";
    EXPECT_EQ(trickle.receive_all(), "") << "no answer, a close";
    EXPECT_GE(open_for, header_deadline);
    // Between 500 ms and 2.5 s here: late enough to be the deadline, and well before the 5 s at
    // which the loop gives up.
    EXPECT_LT(open_for, 5 * header_deadline);

    // A head that was complete in time is not held to it.
    host->emit("after", 1);
    // The stream has by now been open for longer than the head deadline, and it must still
    // deliver.
    EXPECT_TRUE(page.wait_for_text("event: after\ndata: 1\n"));
}

TEST(LaunchTokens, EachIsGoodOnceWithinAMinute) {
    LaunchTokens tokens;
    // Times are handed to mint and redeem, so the test covers a token's whole lifetime without
    // waiting for it.
    const auto t0 = LaunchTokens::Clock::time_point{} + std::chrono::hours(1);
    const auto early = tokens.mint(t0);
    const auto late = tokens.mint(t0);
    const auto expired = tokens.mint(t0);
    ASSERT_TRUE(early && late && expired);
    EXPECT_FALSE(tokens.redeem("", t0));
    EXPECT_TRUE(tokens.redeem(*early, t0 + 1s));
    EXPECT_FALSE(tokens.redeem(*early, t0 + 2s)) << "spent";
    // The lifetime includes its last moment, and one millisecond later is too late. late and
    // expired are separate tokens because redeeming spends one: the refusal below can then come
    // from its age only.
    EXPECT_TRUE(tokens.redeem(*late, t0 + LaunchTokens::kLifetime));
    EXPECT_FALSE(tokens.redeem(*expired, t0 + LaunchTokens::kLifetime + 1ms));
}

TEST(SessionToken, IsSixtyFourHexDigitsAndNeverRepeats) {
    const auto first = make_session_token();
    const auto second = make_session_token();
    ASSERT_TRUE(first && second);
    // 64 hexadecimal digits carry 32 bytes.
    EXPECT_EQ(first->size(), 64u);
    // Lowercase digits only, so the token can stand in a cookie or a URL without being escaped.
    EXPECT_EQ(first->find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(*first, *second);
}

}  // namespace
}  // namespace loopback_host_test
}  // namespace pexlor::desktop
