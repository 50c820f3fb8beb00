#pragma once
// One body fetched for the updater: through redirects that each pass the
// address rule, within a size cap, within a deadline that grows with the
// body, and whole when its length was announced.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/update/update_ports.hpp"
#include "desktop/update/url_template.hpp"

namespace pexlor::desktop {

// The announced total of a download; none unless a decimal number.
std::optional<std::uint64_t> content_length_of(const std::optional<std::string>& header);

using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;

struct FetchRules {
    // What every URL, the first and each redirect's, must pass (fetch_allowed).
    PlainHttp plain_http = PlainHttp::refused;
    int max_redirects = 5;
    std::chrono::milliseconds connect_timeout{30'000};
    std::chrono::milliseconds read_timeout{60'000};
    // A fetch may take `base_time` plus its size at `floor_bytes_per_second`:
    // the announced size once the head is in, else the bytes received so far.
    // It is checked as each chunk arrives, so the transport's read time-out
    // bounds how late a stalled body is noticed.
    std::chrono::milliseconds base_time{30'000};
    std::uint64_t floor_bytes_per_second = 64 * 1024;
};

struct FetchTarget {
    std::string url;
    std::string accept;
    std::string_view subject;  // the messages' first words: "the package"
    std::size_t max_bytes = 0;
};

struct Fetched {
    int status = 0;
    std::optional<std::uint64_t> announced;
    std::vector<std::uint8_t> body;  // read only for a 2xx other than 204
};

using ChunkSeen = std::function<void(std::size_t chunk_length, std::optional<std::uint64_t> announced)>;

// Fails with the transport's text, a refused redirect ("the redirect to … is
// not https", "… was redirected more than 5 times"), or "{subject} is
// larger than …", "… is arriving too slowly: …", "… was cut short: …". Any
// other status is no failure here; the caller words it. The deadline spans
// every hop. `on_chunk` sees each chunk before it is kept.
std::expected<Fetched, std::string> fetch_body(HttpClient& http, const SteadyNow& now, const FetchTarget& target,
                                               const FetchRules& rules, const ChunkSeen& on_chunk = {});

}  // namespace pexlor::desktop
