#include "desktop/host/loopback_host.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <httplib.h>

#include "core/json/reader.hpp"
#include "desktop/host/event_stream.hpp"
#include "desktop/host/system_random.hpp"

namespace pexlor::desktop {

// One page's event stream: frames wait here until its server thread writes them.
// Outside the anonymous namespace: LoopbackHost::Impl, which has external
// linkage, holds these.
struct PageStream {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::string> frames;
    bool ending = false;

    void push(std::string frame, bool end = false) {
        {
            std::lock_guard lock(mutex);
            if (!frame.empty()) frames.push_back(std::move(frame));
            ending = ending || end;
        }
        ready.notify_one();
    }
};

namespace {

constexpr std::string_view kTitlePlaceholder = "\"__PEXLOR_WINDOW_TITLE__\"";
constexpr auto kKeepAliveEvery = std::chrono::seconds(1);
// A crosshair sent back whole (pictures, animations) fits well within this.
constexpr std::size_t kMaxBody = 64u << 20;

std::optional<std::string_view> header(const httplib::Request& request, const char* name) {
    if (!request.has_header(name)) return std::nullopt;
    const auto& headers = request.headers;
    return std::string_view(headers.find(name)->second);
}

void refuse(httplib::Response& response, int status) {
    response.status = status;
    response.set_content("", "text/plain");
}

void set_common_headers(httplib::Response& response) {
    response.set_header("Cache-Control", "no-store");
    response.set_header("X-Content-Type-Options", "nosniff");
}

std::string fill_title(std::string script, const std::string& title) {
    const auto at = script.find(kTitlePlaceholder);
    if (at != std::string::npos) script.replace(at, kTitlePlaceholder.size(), nlohmann::json(title).dump());
    return script;
}

}  // namespace

bool is_external_link(std::string_view url) {
    static constexpr std::string_view kSchemes[] = {"http://", "https://", "mailto:", "tel:"};
    const auto colon = url.find(':');
    if (colon == std::string_view::npos) return false;
    std::string scheme(url.substr(0, colon + 1));
    std::ranges::transform(scheme, scheme.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto rest = url.substr(colon + 1);
    return std::ranges::any_of(kSchemes, [&](std::string_view allowed) {
        if (allowed.ends_with("//")) return scheme + std::string(rest.substr(0, 2)) == allowed && rest.size() > 2;
        return scheme == allowed && !rest.empty();
    });
}

struct LoopbackHost::Impl {
    HostConfig config;
    HostCallbacks callbacks;
    HostAddress address;
    httplib::Server server;
    std::thread thread;
    std::atomic<bool> stopped{false};
    mutable std::mutex streams_mutex;
    std::vector<std::shared_ptr<PageStream>> streams;

    void route();
    void serve_asset(const httplib::Request& request, httplib::Response& response);
    void open_stream(httplib::Response& response);
    void invoke(const httplib::Request& request, httplib::Response& response);
    void open_link(const httplib::Request& request, httplib::Response& response);

    void for_each_stream(const std::function<void(PageStream&)>& body) {
        std::lock_guard lock(streams_mutex);
        for (const auto& stream : streams) body(*stream);
    }
};

void LoopbackHost::Impl::route() {
    server.set_payload_max_length(kMaxBody);
    server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        const RequestView view{
            .method = request.method,
            .path = request.path,
            .host = header(request, "Host"),
            .origin = header(request, "Origin"),
            .cookie = header(request, "Cookie"),
            .content_type = header(request, "Content-Type"),
            .launch_token = request.has_param("token")
                                ? std::optional<std::string_view>(request.params.find("token")->second)
                                : std::nullopt,
        };
        set_common_headers(response);
        switch (check_request(view, address)) {
            case Verdict::allowed:
                return httplib::Server::HandlerResponse::Unhandled;
            case Verdict::launch:
                response.status = 303;
                response.set_header("Location", "/index.html");
                response.set_header("Set-Cookie", session_cookie(address));
                break;
            case Verdict::forbidden:
                refuse(response, 403);
                break;
            case Verdict::method_not_allowed:
                response.set_header("Allow", "GET, POST");
                refuse(response, 405);
                break;
            case Verdict::unsupported_media_type:
                refuse(response, 415);
                break;
        }
        return httplib::Server::HandlerResponse::Handled;
    });
    server.Get("/_pexlor/page-api.js", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(fill_title(config.page_api, config.window_title), "text/javascript");
    });
    server.Get("/_pexlor/events", [this](const httplib::Request&, httplib::Response& response) { open_stream(response); });
    server.Get("/favicon.ico", [this](const httplib::Request&, httplib::Response& response) {
        if (config.favicon.empty()) return refuse(response, 404);
        response.set_content(config.favicon, "image/x-icon");
    });
    server.Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
        serve_asset(request, response);
    });
    server.Post("/_pexlor/invoke", [this](const httplib::Request& request, httplib::Response& response) {
        invoke(request, response);
    });
    server.Post("/_pexlor/open", [this](const httplib::Request& request, httplib::Response& response) {
        open_link(request, response);
    });
}

void LoopbackHost::Impl::serve_asset(const httplib::Request& request, httplib::Response& response) {
    const auto key = resolve_asset_key(*config.assets, request.path);
    const auto body = key ? lookup_asset(*config.assets, *key) : std::nullopt;
    if (!body) return refuse(response, 404);
    const auto type = std::string(content_type_for(*key));
    if (type == "text/html") {
        response.set_header("Content-Security-Policy", content_security_policy(*config.assets, *key));
        response.set_content(inject_page_api(*body), type);
    } else {
        response.set_content(*body, type);
    }
}

void LoopbackHost::Impl::open_stream(httplib::Response& response) {
    auto stream = std::make_shared<PageStream>();
    {
        std::lock_guard lock(streams_mutex);
        streams.push_back(stream);
    }
    if (callbacks.stream_opened) callbacks.stream_opened();
    response.set_header("Cache-Control", "no-store");
    response.set_chunked_content_provider(
        "text/event-stream",
        [stream](std::size_t, httplib::DataSink& sink) {
            std::unique_lock lock(stream->mutex);
            stream->ready.wait_for(lock, kKeepAliveEvery, [&] { return !stream->frames.empty() || stream->ending; });
            auto frames = std::move(stream->frames);
            stream->frames.clear();
            const bool ending = stream->ending;
            lock.unlock();
            // The keep-alive is what finds a closed window: its write fails.
            if (frames.empty() && !ending) return sink.write(kKeepAliveFrame.data(), kKeepAliveFrame.size());
            for (const auto& frame : frames) {
                if (!sink.write(frame.data(), frame.size())) return false;
            }
            if (ending) sink.done();
            return true;
        },
        [this, stream](bool) {
            {
                std::lock_guard lock(streams_mutex);
                std::erase(streams, stream);
            }
            if (callbacks.stream_closed) callbacks.stream_closed();
        });
}

void LoopbackHost::Impl::invoke(const httplib::Request& request, httplib::Response& response) {
    auto parsed = core::json::parse_value(request.body);
    if (!parsed || !parsed->is_object() || !parsed->contains("command") || !(*parsed)["command"].is_string()) {
        return refuse(response, 400);
    }
    auto command = (*parsed)["command"].get<std::string>();
    auto args = parsed->contains("args") ? std::move((*parsed)["args"]) : nlohmann::json::object();
    const auto answer = callbacks.invoke ? callbacks.invoke(std::move(command), std::move(args)) : std::nullopt;
    if (!answer) return refuse(response, 503);
    nlohmann::json body = nlohmann::json::object();
    body[answer->resolved ? "resolve" : "reject"] = answer->value;
    response.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
}

void LoopbackHost::Impl::open_link(const httplib::Request& request, httplib::Response& response) {
    auto parsed = core::json::parse_value(request.body, 2);
    if (!parsed || !parsed->is_object() || !parsed->contains("url") || !(*parsed)["url"].is_string()) {
        return refuse(response, 400);
    }
    auto url = (*parsed)["url"].get<std::string>();
    if (!is_external_link(url)) return refuse(response, 400);
    if (callbacks.open_external) callbacks.open_external(std::move(url));
    response.status = 204;
}

LoopbackHost::LoopbackHost(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
LoopbackHost::~LoopbackHost() { stop(); }

std::expected<std::unique_ptr<LoopbackHost>, std::string> LoopbackHost::start(HostConfig config,
                                                                               HostCallbacks callbacks) {
    if (config.assets == nullptr) return std::unexpected("the host has no asset table");
    if (config.token.empty()) return std::unexpected("the host has no session token");
    auto impl = std::make_unique<Impl>();
    impl->address.token = config.token;
    impl->config = std::move(config);
    impl->callbacks = std::move(callbacks);
    impl->route();
    const int port = impl->server.bind_to_any_port("127.0.0.1");
    if (port <= 0) return std::unexpected("could not bind the settings host to 127.0.0.1");
    impl->address.port = static_cast<unsigned>(port);
    auto* raw = impl.get();
    impl->thread = std::thread([raw] { raw->server.listen_after_bind(); });
    return std::unique_ptr<LoopbackHost>(new LoopbackHost(std::move(impl)));
}

const HostAddress& LoopbackHost::address() const { return impl_->address; }

void LoopbackHost::emit(std::string_view event, const nlohmann::json& payload) {
    emit_text(event, payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void LoopbackHost::emit_text(std::string_view event, std::string_view json_text) {
    auto frame = event_frame_text(event, json_text);
    if (frame.empty()) return;
    impl_->for_each_stream([&](PageStream& stream) { stream.push(frame); });
}

void LoopbackHost::close_windows() {
    const auto frame = event_frame(kCloseWindowEvent, nlohmann::json::object());
    impl_->for_each_stream([&](PageStream& stream) { stream.push(frame, true); });
}

std::size_t LoopbackHost::stream_count() const {
    std::lock_guard lock(impl_->streams_mutex);
    return impl_->streams.size();
}

void LoopbackHost::stop() {
    if (!impl_ || impl_->stopped.exchange(true)) return;
    impl_->for_each_stream([](PageStream& stream) { stream.push({}, true); });
    impl_->server.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

std::expected<std::string, std::string> make_session_token() {
    std::array<unsigned char, 32> bytes{};
    if (auto filled = fill_system_random(bytes); !filled) return std::unexpected(filled.error());
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    for (const auto byte : bytes) {
        token += kHex[byte >> 4];
        token += kHex[byte & 15];
    }
    return token;
}

}  // namespace pexlor::desktop
