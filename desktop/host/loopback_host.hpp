#pragma once
// The settings window's server: 127.0.0.1 on an ephemeral port, the embedded
// front end, the page API, commands as POST of JSON and events as one
// Server-Sent Events stream per page. Only the page it launched gets in
// (request_rules.hpp). One thread, pexlor-host, serves every connection
// without blocking; an idle host sleeps in the system and never wakes itself.
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/common/state_parts.hpp"
#include "desktop/common/text_pieces.hpp"
#include "desktop/host/asset_table.hpp"
#include "desktop/host/launch_tokens.hpp"
#include "desktop/host/request_rules.hpp"

namespace pexlor::desktop {

// A command's answer: {"resolve": value} or {"reject": value}.
struct InvokeAnswer {
    bool resolved = true;
    nlohmann::json value;
    // The value already encoded as compact JSON; when set, `value` is not used.
    std::optional<TextPieces> value_text;
    // For a whole state: the keys of the profiles it holds in full. The
    // stream of the page that asked then sends them by key alone.
    std::optional<std::vector<std::string>> profile_keys;
};

// Takes a command's answer, on any thread, once; none when the program can
// no longer run commands.
using AnswerSink = std::function<void(std::optional<InvokeAnswer>)>;

// What the host hands on. Every callback runs on the host's thread and must
// not block it.
struct HostCallbacks {
    // Starts a command; its answer goes to `done`, from any thread.
    std::function<void(std::string command, nlohmann::json args, AnswerSink done)> invoke;
    // Opens a link of the page in the system's handler; the scheme is checked.
    std::function<void(std::string url)> open_external;
    // A page's event stream connected or ended.
    std::function<void()> stream_opened;
    std::function<void()> stream_closed;
};

struct HostConfig {
    const AssetTable* assets = nullptr;
    std::string page_api;      // the script; its placeholders are filled in (page_api_text.hpp)
    std::string window_title;  // set as the page's document title
    std::string favicon;       // .ico bytes; empty: 404
    std::string cookie_secret;   // the per-run secret of the session cookie
    unsigned preferred_port = 0;  // tried first (the last run's); 0: any free port
    // From a head's first byte to its last; shorter only where a test waits it out.
    std::chrono::milliseconds header_deadline = kHeaderDeadline;
};

// The schemes a page may hand to the system's handler.
bool is_external_link(std::string_view url);

inline constexpr std::chrono::milliseconds kStateQuiet{1};
inline constexpr std::chrono::milliseconds kStateWaitMax{50};

class LoopbackHost {
public:
    struct Impl;

    // Binds 127.0.0.1 on the preferred port, else on any free one, and starts
    // serving on a thread of its own.
    static std::expected<std::unique_ptr<LoopbackHost>, std::string> start(HostConfig config, HostCallbacks callbacks);
    ~LoopbackHost();
    LoopbackHost(const LoopbackHost&) = delete;
    LoopbackHost& operator=(const LoopbackHost&) = delete;

    const HostAddress& address() const;
    // The URL that opens one window: a fresh token, good once within a minute.
    std::expected<std::string, std::string> mint_launch_url();
    // Sends one event to every connected page (nothing is built while none is).
    // Thread-safe; never blocks on a page.
    void emit(std::string_view event, const nlohmann::json& payload);
    // The same with the payload already encoded as compact JSON.
    void emit_text(std::string_view event, std::string_view json_text);
    // A state snapshot: each stream gets in full only the profiles it was not
    // sent in its last one (state_frames.hpp).
    void emit_state(std::string_view event, std::shared_ptr<const StateParts> parts);
    // The same, with the snapshot made by `build` on the host's thread when
    // it is sent: calls that come before then share one snapshot (the
    // newest: each call is followed by a build that starts after it). It
    // waits while a command is in flight and until none has been answered
    // for kStateQuiet, at most kStateWaitMax: a command's answer goes before
    // the state it published, and the steps of a drag share a snapshot.
    void publish_state(std::string_view event, StateBuilder build);
    // Tells every page to close its window, then ends the streams.
    void close_windows();
    // How many event streams are connected now.
    std::size_t stream_count() const;
    // Stops serving and joins the host's thread; a second call does nothing.
    void stop();

private:
    explicit LoopbackHost(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace pexlor::desktop
