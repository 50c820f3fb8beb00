#include "desktop/host/loopback_host.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <limits>
#include <list>
#include <mutex>
#include <span>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include "core/json/reader.hpp"
#include "desktop/common/page_events.hpp"
#include "desktop/host/event_stream.hpp"
#include "desktop/host/page_api_text.hpp"
#include "desktop/host/state_frames.hpp"
#include "desktop/host/text_pieces_body.hpp"
#include "system/common/named_thread.hpp"

namespace pexlor::desktop {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// Connections that have not yet sent an allowed request; past this the oldest goes.
constexpr std::size_t kUnauthorisedMax = 32;
constexpr auto kIdleLimit = 30s;
constexpr auto kWriteLimit = 30s;
// Loopback needs no keep-alive; the comment only lets a page see a live stream.
constexpr auto kKeepAliveEvery = 15s;
constexpr std::size_t kFirstByteChunk = 512;
constexpr std::size_t kHeadChunk = 4096;
// What a stream may hold behind the frame being written. One frame of any
// size may wait; past that a page that stopped reading is dropped (its
// EventSource reconnects and starts again with the whole state).
constexpr std::size_t kWaitingFramesMax = 64;
constexpr std::size_t kWaitingBytesMax = std::size_t{16} << 20;

using Frame = std::shared_ptr<const TextPieces>;

Frame make_frame(std::string text) { return std::make_shared<const TextPieces>(std::move(text)); }

std::optional<std::string_view> field(const http::fields& fields, http::field name) {
    const auto found = fields.find(name);
    if (found == fields.end()) return std::nullopt;
    return std::string_view(found->value().data(), found->value().size());
}

std::optional<std::string_view> query_value(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        const auto end = query.find('&');
        const auto pair = query.substr(0, end);
        if (pair.starts_with(name) && pair.size() > name.size() && pair[name.size()] == '=') {
            return pair.substr(name.size() + 1);
        }
        if (end == std::string_view::npos) break;
        query.remove_prefix(end + 1);
    }
    return std::nullopt;
}

// The name a page gives its stream and its commands (page-api.js), so that a
// command's answer can tell that page's stream what the page now holds. Any
// other text names no page.
std::string page_name(std::optional<std::string_view> text) {
    constexpr std::size_t kLongest = 64;
    if (!text || text->empty() || text->size() > kLongest) return {};
    const bool plain = std::ranges::all_of(*text, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
    });
    return plain ? std::string(*text) : std::string();
}

int verdict_status(Verdict verdict) {
    switch (verdict) {
        case Verdict::allowed: return 200;
        case Verdict::launch: return 303;
        case Verdict::forbidden: return 403;
        case Verdict::method_not_allowed: return 405;
        case Verdict::unsupported_media_type: return 415;
        case Verdict::length_required: return 411;
        case Verdict::payload_too_large: return 413;
    }
    return 500;
}

using Response = http::response<TextPiecesBody>;

// On every answer, so a page can tell this host from another listener on
// its port before it sends the session's cookie there (page-api.js).
constexpr std::string_view kHostMark = "X-Pexlor-Host";

Response make_response(int status, unsigned version) {
    Response response{static_cast<http::status>(status), version};
    response.set(kHostMark, "pexlor");
    response.set(http::field::cache_control, "no-store");
    response.set("X-Content-Type-Options", "nosniff");
    return response;
}

Response with_body(Response response, TextPieces body, std::string_view type) {
    response.set(http::field::content_type, type);
    response.body() = std::move(body);
    return response;
}

Response with_body(Response response, std::string body, std::string_view type) {
    return with_body(std::move(response), TextPieces(std::move(body)), type);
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

class Connection;
using ConnectionList = std::list<std::weak_ptr<Connection>>;

// How a command's answer finds its way back from another thread; closed when
// the host stops, after which answers are dropped.
struct AnswerGate {
    std::mutex mutex;
    asio::io_context* io = nullptr;
};

struct LoopbackHost::Impl {
    HostConfig config;
    HostCallbacks callbacks;
    HostAddress address;
    LaunchTokens launch_tokens;
    std::atomic<bool> stopped{false};
    std::atomic<std::size_t> open_streams{0};
    std::shared_ptr<AnswerGate> gate = std::make_shared<AnswerGate>();
    // Only the host's thread touches these; each entry lives as long as its connection.
    ConnectionList connections;
    ConnectionList unauthorised;  // oldest first
    std::vector<std::shared_ptr<Connection>> streams;
    std::vector<std::shared_ptr<Connection>> waiting;  // for a command's answer
    // The state to publish: `build` is set from a publish_state until the
    // host's thread takes it to make the snapshot.
    struct PendingState {
        std::mutex mutex;
        std::string event;
        StateBuilder build;
    } pending_state;
    // Host thread only: since when a state has been due, when the last
    // command was answered.
    std::optional<std::chrono::steady_clock::time_point> state_due_since;
    std::chrono::steady_clock::time_point last_answer{};
    // Destroyed first: pending handlers go before the lists they touch.
    asio::io_context io{1};
    tcp::acceptor acceptor{io};
    asio::steady_timer state_wait{io};
    std::optional<system::NamedThread> thread;

    beast::error_code listen(unsigned short port);
    void accept();
    void admit(tcp::socket socket);
    void send_to_streams(Frame frame, bool end);
    void send_state(const std::string& event, const StateParts& parts);
    void page_given(std::string_view page, std::span<const std::string> keys);
    void state_due();
    void schedule_state();
    void send_pending_state();
    void close_all();
};

// One client connection: requests one after another, or one event stream.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(LoopbackHost::Impl& host, tcp::socket socket) : host_(host), stream_(std::move(socket)) {}

    void start(ConnectionList::iterator self_entry, ConnectionList::iterator unauthorised_entry) {
        self_entry_ = self_entry;
        unauthorised_entry_ = unauthorised_entry;
        wait_for_request();
    }

    // Dropped to make room: the oldest connection that has not shown the cookie.
    void evict() {
        authorise();
        close();
    }

    void close() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.close();
    }

    // The stream's frames, shared by every stream; written in order.
    void push(Frame frame, bool end) {
        if (!frame || ending_ || ended_) return;
        const std::size_t waiting = frames_.size() - (writing_ ? 1 : 0);
        if (waiting > 0 && (waiting >= kWaitingFramesMax || waiting_bytes_ + frame->size() > kWaitingBytesMax)) {
            return end_stream();
        }
        waiting_bytes_ += frame->size();
        frames_.push_back(std::move(frame));
        ending_ = end;
        if (!writing_) write_frames();
    }

    // A snapshot framed for this stream alone: what it already holds goes by key.
    void push_state(std::string_view event, const StateParts& parts) {
        if (ending_) return;
        auto frame = profiles_.frame(event, parts);
        if (!frame.empty()) push(std::make_shared<const TextPieces>(std::move(frame)), false);
    }

    // An answer handed this stream's page these profiles whole.
    void given(std::string_view page, std::span<const std::string> keys) {
        if (!page_.empty() && page_ == page) profiles_.given(keys);
    }

    ~Connection() {
        authorise();
        host_.connections.erase(self_entry_);
        stream_gone();
    }

private:
    // Idle until the first byte; from it the head has its own deadline.
    void wait_for_request() {
        if (buffer_.size() > 0) return read_head();
        stream_.expires_after(kIdleLimit);
        stream_.async_read_some(buffer_.prepare(kFirstByteChunk),
                                [self = shared_from_this()](beast::error_code error, std::size_t size) {
                                    if (error) return self->finish();
                                    self->buffer_.commit(size);
                                    self->read_head();
                                });
    }

    // Beast's parser takes in whole field lines without counting them against
    // its limit, and its stream's timeout let such a head run on past its
    // deadline: the head's size is counted here across reads, and its
    // deadline is a timer of our own, set once at its first byte.
    void read_head() {
        head_.emplace();
        head_->header_limit(static_cast<std::uint32_t>(kHeaderBytesMax));
        // The length is judged with the rest of the head, in the rules' order.
        head_->body_limit(std::numeric_limits<std::uint64_t>::max());
        head_bytes_ = 0;
        stream_.expires_never();
        const auto tick = ++deadline_tick_;
        deadline_.expires_after(host_.config.header_deadline);
        deadline_.async_wait([weak = weak_from_this(), tick](beast::error_code error) {
            const auto self = weak.lock();
            if (!error && self && self->deadline_tick_ == tick) self->close();
        });
        parse_head();
    }

    void parse_head() {
        beast::error_code error;
        const auto used = head_->put(buffer_.data(), error);
        buffer_.consume(used);
        head_bytes_ += used;
        const bool done = head_->is_header_done();
        if (error == http::error::header_limit || head_bytes_ > kHeaderBytesMax ||
            (!done && head_bytes_ + buffer_.size() > kHeaderBytesMax)) {
            return end_head(431);
        }
        if (error && error != http::error::need_more) return end_head(400);
        if (done) return end_head(0);
        // Never more than one byte past the limit.
        const auto room = kHeaderBytesMax + 1 - head_bytes_ - buffer_.size();
        stream_.socket().async_read_some(buffer_.prepare(std::min(room, kHeadChunk)),
                                         [self = shared_from_this()](beast::error_code error, std::size_t size) {
                                             if (error) return self->finish();
                                             self->buffer_.commit(size);
                                             self->parse_head();
                                         });
    }

    // The head is whole (refusal 0) or refused.
    void end_head(int refusal) {
        ++deadline_tick_;
        deadline_.cancel();
        if (refusal != 0) return refuse(refusal, 11);
        on_head();
    }

    void on_head() {
        const auto& request = head_->get();
        // One length, once: a second one (even the same) or a list is a
        // request framed two ways. The page never sends a transfer coding, and
        // one that does not end in chunked leaves the body's end unknown, so
        // any Transfer-Encoding is refused before it can frame anything.
        const auto lengths = request.count(http::field::content_length);
        const auto length = field(request, http::field::content_length);
        if (lengths > 1 || (length && length->find(',') != std::string_view::npos) ||
            request.count(http::field::transfer_encoding) > 0)
            return refuse(400, request.version());
        const std::string_view target(request.target().data(), request.target().size());
        const auto question = target.find('?');
        const auto path = target.substr(0, question);
        const auto query = question == std::string_view::npos ? std::string_view{} : target.substr(question + 1);
        const RequestView view{
            .method = std::string_view(request.method_string().data(), request.method_string().size()),
            .path = path,
            .host = field(request, http::field::host),
            .origin = field(request, http::field::origin),
            .cookie = field(request, http::field::cookie),
            .content_type = field(request, http::field::content_type),
            .launch_token = query_value(query, "token"),
            .content_length = head_->content_length() ? std::optional<std::uint64_t>(*head_->content_length())
                                                      : std::nullopt,
        };
        const auto verdict = check_request(view, host_.address, [this](std::string_view token) {
            return host_.launch_tokens.redeem(token, LaunchTokens::Clock::now());
        });
        if (verdict == Verdict::launch) {
            authorise();
            auto response = make_response(303, request.version());
            response.set(http::field::location, "/index.html");
            response.set(http::field::set_cookie, session_cookie(host_.address));
            return respond(std::move(response));
        }
        if (verdict != Verdict::allowed) return refuse(verdict_status(verdict), request.version());
        authorise();
        if (request.method() == http::verb::post) return read_body(std::string(path));
        // A GET with a body is answered, then closed: the body is never read.
        if (!head_->is_done()) keep_alive_after_ = false;
        serve_get(path, query);
    }

    // The first allowed request makes a connection the page's own.
    void authorise() {
        if (unauthorised_entry_ == host_.unauthorised.end()) return;
        host_.unauthorised.erase(unauthorised_entry_);
        unauthorised_entry_ = host_.unauthorised.end();
    }

    // Answered at once and closed: a body that was sent is never read.
    void refuse(int status, unsigned version) {
        auto response = make_response(status, version);
        if (status == 405) response.set(http::field::allow, "GET, POST");
        response.keep_alive(false);
        respond(std::move(response));
    }

    void serve_get(std::string_view path, std::string_view query) {
        const unsigned version = head_->get().version();
        const auto& config = host_.config;
        if (path == "/_pexlor/events") return open_stream(page_name(query_value(query, "page")));
        if (path == "/_pexlor/page-api.js") {
            return respond(with_body(make_response(200, version), served_page_api(config.page_api, config.window_title),
                                     "text/javascript"));
        }
        if (path == "/favicon.ico") {
            if (config.favicon.empty()) return respond(make_response(404, version));
            return respond(with_body(make_response(200, version), config.favicon, "image/x-icon"));
        }
        const auto key = resolve_asset_key(*config.assets, path);
        auto body = key ? lookup_asset(*config.assets, *key) : std::nullopt;
        if (!body) return respond(make_response(404, version));
        const auto type = content_type_for(*key);
        auto response = make_response(200, version);
        if (type == "text/html") {
            response.set("Content-Security-Policy", content_security_policy(*config.assets, *key));
            *body = inject_page_api(*body);
        }
        respond(with_body(std::move(response), std::move(*body), type));
    }

    void read_body(std::string path) {
        body_.emplace(std::move(*head_));
        head_.reset();
        body_->body_limit(command_body_max());
        stream_.expires_after(body_deadline(body_->content_length().value_or(0)));
        http::async_read(stream_, buffer_, *body_,
                         [self = shared_from_this(), path = std::move(path)](beast::error_code error, std::size_t) {
                             if (error == http::error::body_limit) return self->refuse(413, 11);
                             if (error) return self->finish();
                             self->stream_.expires_never();
                             if (path == "/_pexlor/invoke") return self->invoke();
                             if (path == "/_pexlor/open") return self->open_link();
                             self->respond(make_response(404, self->body_->get().version()));
                         });
    }

    void invoke() {
        const unsigned version = body_->get().version();
        auto parsed = core::json::parse_value(body_->get().body());
        body_->get().body().clear();
        if (!parsed || !parsed->is_object() || !parsed->contains("command") || !(*parsed)["command"].is_string()) {
            return respond(make_response(400, version));
        }
        auto command = (*parsed)["command"].get<std::string>();
        auto args = parsed->contains("args") ? std::move((*parsed)["args"]) : nlohmann::json::object();
        const auto page_field = parsed->find("page");
        auto page = page_field != parsed->end() && page_field->is_string()
                        ? page_name(page_field->get_ref<const std::string&>())
                        : std::string();
        if (!host_.callbacks.invoke) return respond(make_response(503, version));
        host_.waiting.push_back(shared_from_this());
        // The sink may be called on any thread, even after the host has gone.
        host_.callbacks.invoke(std::move(command), std::move(args),
                               [weak = weak_from_this(), gate = host_.gate, version,
                                page = std::move(page)](std::optional<InvokeAnswer> answer) {
                                   std::lock_guard lock(gate->mutex);
                                   if (gate->io == nullptr) return;
                                   asio::post(*gate->io, [weak, version, page, answer = std::move(answer)]() mutable {
                                       if (auto self = weak.lock()) self->answer(version, page, std::move(answer));
                                   });
                               });
    }

    void answer(unsigned version, const std::string& page, std::optional<InvokeAnswer> answer) {
        std::erase(host_.waiting, shared_from_this());
        if (answer && answer->profile_keys && !page.empty()) host_.page_given(page, *answer->profile_keys);
        answer_with(version, std::move(answer));
        // The answer is on its way; a state it published follows it.
        host_.last_answer = std::chrono::steady_clock::now();
        host_.schedule_state();
    }

    void answer_with(unsigned version, std::optional<InvokeAnswer> answer) {
        if (!answer) return respond(make_response(503, version));
        // A large answer goes out as the pieces it was built from.
        TextPieces body(answer->resolved ? R"({"resolve":)" : R"({"reject":)");
        if (answer->value_text) {
            for (const auto& span : answer->value_text->spans()) body.append(span);
        } else {
            body.append(answer->value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        }
        body.append(std::string("}"));
        respond(with_body(make_response(200, version), std::move(body), "application/json"));
    }

    void open_link() {
        const unsigned version = body_->get().version();
        auto parsed = core::json::parse_value(body_->get().body(), 2);
        if (!parsed || !parsed->is_object() || !parsed->contains("url") || !(*parsed)["url"].is_string()) {
            return respond(make_response(400, version));
        }
        auto url = (*parsed)["url"].get<std::string>();
        if (!is_external_link(url)) return respond(make_response(400, version));
        if (host_.callbacks.open_external) host_.callbacks.open_external(std::move(url));
        respond(make_response(204, version));
    }

    void respond(Response response) {
        const bool keep_alive = keep_alive_after_ && response.keep_alive() && (!head_ || head_->keep_alive()) &&
                                (!body_ || body_->keep_alive());
        response.keep_alive(keep_alive);
        response.prepare_payload();
        response_ = std::make_shared<Response>(std::move(response));
        stream_.expires_after(kWriteLimit);
        http::async_write(stream_, *response_, [self = shared_from_this(), keep_alive](beast::error_code error, std::size_t) {
            self->response_.reset();
            self->head_.reset();
            self->body_.reset();
            if (error || !keep_alive) return self->finish();
            self->wait_for_request();
        });
    }

    void open_stream(std::string page) {
        page_ = std::move(page);
        static constexpr std::string_view kStreamHead =
            "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
            "X-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n";
        is_stream_ = true;
        ++host_.open_streams;
        host_.streams.push_back(shared_from_this());
        head_.reset();
        stream_.expires_never();
        // A comment at once: the page (and a test) sees the stream is live.
        frames_.push_back(make_frame(std::string(kStreamHead) + std::string(kKeepAliveFrame)));
        waiting_bytes_ += frames_.back()->size();
        write_frames();
        // The page never sends on its stream: a finished read is the window gone.
        stream_.socket().async_read_some(asio::buffer(hangup_byte_), [self = shared_from_this()](beast::error_code,
                                                                                                  std::size_t) {
            self->end_stream();
        });
        if (host_.callbacks.stream_opened) host_.callbacks.stream_opened();
        schedule_keep_alive();
    }

    void schedule_keep_alive() {
        keep_alive_.expires_after(kKeepAliveEvery);
        keep_alive_.async_wait([weak = weak_from_this()](beast::error_code error) {
            const auto self = weak.lock();
            if (error || !self || self->ending_) return;
            if (self->frames_.empty()) self->push(make_frame(std::string(kKeepAliveFrame)), false);
            self->schedule_keep_alive();
        });
    }

    void write_frames() {
        writing_ = true;
        waiting_bytes_ -= frames_.front()->size();
        asio::async_write(stream_.socket(), piece_buffers(*frames_.front()),
                          [self = shared_from_this()](beast::error_code error, std::size_t) {
                              self->frames_.pop_front();
                              if (error) return self->end_stream();
                              if (!self->frames_.empty()) return self->write_frames();
                              self->writing_ = false;
                              if (self->ending_) self->end_stream();
                          });
    }

    // The stream ends here, not when the last pending operation lets go of
    // it: a send to a page that stopped reading may stay pending after the
    // close (Wine completes it late), and its waiting frames go now.
    void end_stream() {
        if (ended_) return;
        ended_ = true;
        keep_alive_.cancel();
        std::erase(host_.streams, shared_from_this());
        frames_.erase(std::next(frames_.begin(), writing_ ? 1 : 0), frames_.end());
        waiting_bytes_ = 0;
        close();
        stream_gone();
    }

    void stream_gone() {
        if (!is_stream_ || stream_gone_) return;
        stream_gone_ = true;
        --host_.open_streams;
        if (host_.callbacks.stream_closed) host_.callbacks.stream_closed();
    }

    void finish() {
        if (!is_stream_) close();
    }

    LoopbackHost::Impl& host_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::empty_body>> head_;
    std::optional<http::request_parser<http::string_body>> body_;
    std::shared_ptr<Response> response_;
    bool keep_alive_after_ = true;
    ConnectionList::iterator self_entry_;
    ConnectionList::iterator unauthorised_entry_;
    // An event stream's state.
    bool is_stream_ = false;
    bool stream_gone_ = false;  // counted out of the open streams
    bool writing_ = false;
    bool ending_ = false;
    bool ended_ = false;
    std::deque<Frame> frames_;
    std::size_t waiting_bytes_ = 0;  // in frames_, but the one being written
    StreamProfiles profiles_;
    std::string page_;  // the page's own name for itself; empty: none
    asio::steady_timer keep_alive_{stream_.get_executor()};
    std::size_t head_bytes_ = 0;  // parsed so far
    asio::steady_timer deadline_{stream_.get_executor()};
    std::uint64_t deadline_tick_ = 0;  // a deadline that fires after its head ended closes nothing
    char hangup_byte_[1] = {};
};

beast::error_code LoopbackHost::Impl::listen(unsigned short port) {
    beast::error_code error;
    if (acceptor.is_open()) acceptor.close(error);
    const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
    acceptor.open(endpoint.protocol(), error);
#ifdef _WIN32
    // Nobody else may bind the same port beside ours and steal its connections.
    using exclusive_address = asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;
    if (!error) acceptor.set_option(exclusive_address(true), error);
#else
    // A port left in TIME_WAIT by the last run is still ours to take.
    if (!error) acceptor.set_option(tcp::acceptor::reuse_address(true), error);
#endif
    if (!error) acceptor.bind(endpoint, error);
    if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
    return error;
}

void LoopbackHost::Impl::accept() {
    acceptor.async_accept([this](beast::error_code error, tcp::socket socket) {
        if (error == asio::error::operation_aborted || !acceptor.is_open()) return;
        if (!error) admit(std::move(socket));
        accept();
    });
}

void LoopbackHost::Impl::admit(tcp::socket socket) {
    beast::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    if (unauthorised.size() >= kUnauthorisedMax) {
        if (auto oldest = unauthorised.front().lock()) oldest->evict();
    }
    auto connection = std::make_shared<Connection>(*this, std::move(socket));
    connections.push_front(connection);
    unauthorised.push_back(connection);
    connection->start(connections.begin(), std::prev(unauthorised.end()));
}

void LoopbackHost::Impl::send_to_streams(Frame frame, bool end) {
    for (const auto& stream : std::vector(streams)) stream->push(frame, end);
}

void LoopbackHost::Impl::send_state(const std::string& event, const StateParts& parts) {
    for (const auto& stream : std::vector(streams)) stream->push_state(event, parts);
}

void LoopbackHost::Impl::page_given(std::string_view page, std::span<const std::string> keys) {
    for (const auto& stream : streams) stream->given(page, keys);
}

void LoopbackHost::Impl::state_due() {
    if (!state_due_since) state_due_since = std::chrono::steady_clock::now();
    schedule_state();
}

// A due state waits while a command is in flight and until none has been
// answered for kStateQuiet, so the steps of a drag share one snapshot; never
// longer than kStateWaitMax.
void LoopbackHost::Impl::schedule_state() {
    if (!state_due_since) return;
    auto at = *state_due_since + kStateWaitMax;
    if (waiting.empty()) at = std::min(at, last_answer + kStateQuiet);
    if (at <= std::chrono::steady_clock::now()) return send_pending_state();
    state_wait.expires_at(at);
    state_wait.async_wait([this](beast::error_code error) {
        if (!error) schedule_state();
    });
}

void LoopbackHost::Impl::send_pending_state() {
    state_due_since.reset();
    state_wait.cancel();
    std::string event;
    StateBuilder build;
    {
        std::lock_guard lock(pending_state.mutex);
        build = std::exchange(pending_state.build, nullptr);
        event = pending_state.event;
    }
    if (!build || streams.empty()) return;
    if (const auto parts = build()) send_state(event, *parts);
}

void LoopbackHost::Impl::close_all() {
    beast::error_code ignored;
    acceptor.close(ignored);
    state_due_since.reset();
    state_wait.cancel();
    {
        std::lock_guard lock(pending_state.mutex);
        pending_state.build = nullptr;
    }
    for (const auto& weak : std::vector(connections.begin(), connections.end())) {
        if (auto connection = weak.lock()) connection->close();
    }
    waiting.clear();
}

LoopbackHost::LoopbackHost(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
LoopbackHost::~LoopbackHost() { stop(); }

std::expected<std::unique_ptr<LoopbackHost>, std::string> LoopbackHost::start(HostConfig config,
                                                                               HostCallbacks callbacks) {
    if (config.assets == nullptr) return std::unexpected("the host has no asset table");
    if (config.cookie_secret.empty()) return std::unexpected("the host has no session secret");
    auto impl = std::make_unique<Impl>();
    impl->address.cookie_secret = config.cookie_secret;
    const unsigned preferred = config.preferred_port;
    impl->config = std::move(config);
    impl->callbacks = std::move(callbacks);
    beast::error_code error = asio::error::address_in_use;
    if (preferred != 0 && preferred <= 65535) error = impl->listen(static_cast<unsigned short>(preferred));
    // The last port is busy (or there is none): any free one.
    if (error) error = impl->listen(0);
    if (error) return std::unexpected("could not bind the settings host to 127.0.0.1: " + error.message());
    impl->address.port = impl->acceptor.local_endpoint().port();
    impl->accept();
    auto* raw = impl.get();
    auto thread = system::NamedThread::spawn("pexlor-host", system::kDefaultThreadStack, [raw] { raw->io.run(); });
    if (!thread) return std::unexpected("could not start the settings host: " + thread.error());
    impl->gate->io = &impl->io;
    impl->thread.emplace(std::move(*thread));
    return std::unique_ptr<LoopbackHost>(new LoopbackHost(std::move(impl)));
}

const HostAddress& LoopbackHost::address() const { return impl_->address; }

std::expected<std::string, std::string> LoopbackHost::mint_launch_url() {
    auto token = impl_->launch_tokens.mint(LaunchTokens::Clock::now());
    if (!token) return std::unexpected(token.error());
    return impl_->address.launch_url(*token);
}

void LoopbackHost::emit(std::string_view event, const nlohmann::json& payload) {
    if (impl_->open_streams == 0) return;
    emit_text(event, payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void LoopbackHost::emit_text(std::string_view event, std::string_view json_text) {
    if (impl_->open_streams == 0) return;
    auto frame = event_frame_text(event, json_text);
    if (frame.empty()) return;
    asio::post(impl_->io, [impl = impl_.get(), frame = make_frame(std::move(frame))] {
        impl->send_to_streams(frame, false);
    });
}

void LoopbackHost::emit_state(std::string_view event, std::shared_ptr<const StateParts> parts) {
    if (impl_->open_streams == 0 || !parts) return;
    asio::post(impl_->io, [impl = impl_.get(), event = std::string(event), parts = std::move(parts)] {
        impl->send_state(event, *parts);
    });
}

void LoopbackHost::publish_state(std::string_view event, StateBuilder build) {
    if (impl_->open_streams == 0 || !build) return;
    {
        std::lock_guard lock(impl_->pending_state.mutex);
        const bool already_due = static_cast<bool>(impl_->pending_state.build);
        impl_->pending_state.event = std::string(event);
        impl_->pending_state.build = std::move(build);
        if (already_due) return;
    }
    asio::post(impl_->io, [impl = impl_.get()] { impl->state_due(); });
}

void LoopbackHost::close_windows() {
    auto frame = make_frame(event_frame(kCloseWindowEvent, nlohmann::json::object()));
    asio::post(impl_->io, [impl = impl_.get(), frame = std::move(frame)] { impl->send_to_streams(frame, true); });
}

std::size_t LoopbackHost::stream_count() const { return impl_->open_streams; }

void LoopbackHost::stop() {
    if (!impl_ || impl_->stopped.exchange(true)) return;
    {
        std::lock_guard lock(impl_->gate->mutex);
        impl_->gate->io = nullptr;
    }
    asio::post(impl_->io, [impl = impl_.get()] { impl->close_all(); });
    if (impl_->thread) impl_->thread->join();
}

}  // namespace pexlor::desktop
