/*
 * Fetches one body by issuing a GET per hop until an answer is no redirect that can be followed.
 * The two receiver callbacks share local state with the loop: they record the head, collect chunks
 * and leave a reason in `stopped` when they end a read. The loop reads that state only after get
 * returns. Size and time are checked while data arrives, completeness once at the end.
 */
#include "desktop/update/update_fetch.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "desktop/update/bounded_body.hpp"
#include "desktop/update/redirect_target.hpp"

namespace pexlor::desktop {
namespace {

using Clock = std::chrono::steady_clock;

// Other statuses, 204 included, have their body left unread, so the checks on size, time and
// completeness do not apply to them.
bool has_body(int status) { return status >= 200 && status <= 299 && status != 204; }

// The shift rounds down: 1,572,864 bytes read as "1 MiB".
std::string mebibytes(std::size_t bytes) { return fmt::format("{} MiB", bytes >> 20); }

// The time a body of `bytes` may take.
std::chrono::milliseconds allowance(const FetchRules& rules, std::uint64_t bytes) {
    // A floor of zero counts as 1 byte per second, which keeps the divisions below defined.
    const std::uint64_t rate = std::max<std::uint64_t>(rules.floor_bytes_per_second, 1);
    // Whole seconds and the remainder are scaled apart, so a huge announced length does not
    // overflow as bytes * 1000 could. For 100,000 bytes at 65,536 per second: 1 * 1000 + 34,464 *
    // 1000 / 65,536 = 1525 ms on top of base_time.
    return rules.base_time + std::chrono::milliseconds(bytes / rate * 1000 + bytes % rate * 1000 / rate);
}

std::string received_text(std::size_t received, std::optional<std::uint64_t> announced) {
    return announced ? fmt::format("{} of {} bytes", received, *announced) : fmt::format("{} bytes", received);
}

}  // namespace

// The number must fill the whole header: "12 ", "-1" and a value beyond 64 bits all give none, and
// the body is then treated as one of unknown length.
std::optional<std::uint64_t> content_length_of(const std::optional<std::string>& header) {
    if (!header || header->empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto* end = header->data() + header->size();
    const auto [stop, error] = std::from_chars(header->data(), end, value);
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

std::expected<Fetched, std::string> fetch_body(HttpClient& http, const SteadyNow& now, const FetchTarget& target,
                                               const FetchRules& rules, const ChunkSeen& on_chunk) {
    const Clock::time_point start = now();
    Fetched fetched;
    BoundedBody body(target.max_bytes);
    std::optional<std::string> stopped;
    std::optional<std::string> location;

    // Without an announced length the allowance grows with the bytes kept so far, so a slow but
    // steady body passes as long as it holds the floor rate.
    const auto in_time = [&] {
        const auto elapsed = now() - start;
        if (elapsed <= allowance(rules, fetched.announced.value_or(body.size()))) return true;
        stopped = fmt::format("{} is arriving too slowly: {} in {:.1f} s", target.subject,
                              received_text(body.size(), fetched.announced),
                              std::chrono::duration<double>(elapsed).count());
        return false;
    };
    HttpReceiver receiver{
        .head = [&](const HttpHead& head) {
            fetched.status = head.status;
            fetched.announced = content_length_of(head.content_length);
            location = head.location;
            // Status and location are already stored, so the loop can still judge a redirect or an
            // error after reading stops here.
            if (!has_body(head.status)) return false;
            if (fetched.announced && *fetched.announced > target.max_bytes) {
                stopped = fmt::format("{} is larger than {}", target.subject, mebibytes(target.max_bytes));
                return false;
            }
            body.expect(fetched.announced);
            return in_time();
        },
        .body = [&](std::span<const std::uint8_t> chunk) {
            // Checked before the chunk is appended, so with no announced length this chunk does
            // not yet earn itself time.
            if (!in_time()) return false;
            if (!body.fits(chunk.size())) {
                stopped = fmt::format("{} is larger than {}", target.subject, mebibytes(target.max_bytes));
                return false;
            }
            if (on_chunk) on_chunk(chunk.size(), fetched.announced);
            return body.append(chunk);
        },
    };
    HttpGet request{.url = target.url,
                    .accept = target.accept,
                    .connect_timeout = rules.connect_timeout,
                    .read_timeout = rules.read_timeout};
    for (int redirects = 0;; ++redirects) {
        if (auto got = http.get(request, receiver); !got) return std::unexpected(std::move(got.error()));
        // A stop by a callback counts as success for get, so this must be tested before the status
        // is trusted.
        if (stopped) return std::unexpected(std::move(*stopped));
        // A redirect status without a Location ends the loop and reaches the caller as an ordinary
        // status.
        if (!is_redirect(fetched.status) || !location) break;
        // The transport follows nothing itself: every hop passes the rule the first URL passed.
        auto next = redirect_target(request.url, *location);
        if (!next) return std::unexpected(fmt::format("the redirect to {} is not a URL", *location));
        if (!fetch_allowed(*next, rules.plain_http)) return std::unexpected(fmt::format("the redirect to {} is not https", *next));
        // With max_redirects at 5, five hops are followed and the sixth redirect answer fails.
        if (redirects == rules.max_redirects)
            return std::unexpected(fmt::format("{} was redirected more than {} times", target.subject, rules.max_redirects));
        request.url = std::move(*next);
    }
    // Catches a connection that closed early without a transport error, such as 333 of 1000 bytes.
    if (has_body(fetched.status) && fetched.announced && body.size() < *fetched.announced)
        return std::unexpected(fmt::format("{} was cut short: {} arrived", target.subject,
                                           received_text(body.size(), fetched.announced)));
    fetched.body = body.take();
    return fetched;
}

}  // namespace pexlor::desktop
