#include "desktop/update/updater.hpp"

#include <charconv>

#include <fmt/format.h>

#include "desktop/update/bounded_body.hpp"
#include "desktop/update/installer_start.hpp"
#include "desktop/update/semantic_version.hpp"

namespace pexlor::desktop {
namespace {

bool is_success(int status) { return status >= 200 && status <= 299; }

std::string mebibytes(std::size_t bytes) { return fmt::format("{} MiB", bytes >> 20); }

}  // namespace

std::optional<std::uint64_t> content_length_of(const std::optional<std::string>& header) {
    if (!header || header->empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto* end = header->data() + header->size();
    const auto [stop, error] = std::from_chars(header->data(), end, value);
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

std::expected<Updater, std::string> Updater::create(const nlohmann::json& config, std::string current_version,
                                                    UpdaterPorts ports, UpdaterLimits limits) {
    if (!config.is_object()) return std::unexpected("the updater has no configuration");
    Updater updater;
    if (const auto endpoints = config.find("endpoints"); endpoints != config.end() && endpoints->is_array()) {
        for (const auto& endpoint : *endpoints) {
            if (!endpoint.is_string()) return std::unexpected("an update endpoint is not a text");
            const auto url = endpoint.get<std::string>();
            if (!fetch_allowed(url, limits.plain_http))
                return std::unexpected(fmt::format("the update endpoint {} is not https", url));
            updater.endpoints_.push_back(url);
        }
    }
    if (updater.endpoints_.empty()) return std::unexpected("the configuration has no update endpoint");

    const auto pubkey = config.find("pubkey");
    if (pubkey == config.end() || !pubkey->is_string()) return std::unexpected("the configuration has no public key");
    auto key = read_minisign_key(pubkey->get<std::string>());
    if (!key) return std::unexpected(key.error());
    updater.key_ = *key;

    std::string mode = "passive";
    if (const auto windows = config.find("windows"); windows != config.end() && windows->is_object()) {
        if (const auto found = windows->find("installMode"); found != windows->end() && found->is_string())
            mode = found->get<std::string>();
    }
    if (mode != "passive") return std::unexpected(fmt::format("the install mode \"{}\" is not supported", mode));

    if (!ports.http || !ports.installer || !ports.exit) return std::unexpected("the updater's services are missing");
    updater.current_version_ = std::move(current_version);
    updater.ports_ = std::move(ports);
    updater.limits_ = limits;
    return updater;
}

HttpGet Updater::request(std::string url, std::string accept) const {
    return HttpGet{.url = std::move(url),
                   .accept = std::move(accept),
                   .connect_timeout = limits_.connect_timeout,
                   .read_timeout = limits_.read_timeout};
}

std::expected<std::optional<AvailableUpdate>, std::string> Updater::check() const {
    std::string last_error;
    for (const auto& endpoint : endpoints_) {
        auto result = check_endpoint(endpoint);
        if (result) return result;
        last_error = std::move(result.error());
    }
    return std::unexpected(last_error);
}

std::expected<std::optional<AvailableUpdate>, std::string> Updater::check_endpoint(const std::string& endpoint) const {
    const auto url = fill_endpoint(endpoint, current_version_);
    int status = 0;
    BoundedBody body(limits_.description_bytes);
    bool too_large = false;
    HttpReceiver receiver{
        .head = [&](const HttpHead& head) {
            status = head.status;
            body.expect(content_length_of(head.content_length));
            return is_success(status) && status != 204;
        },
        .body = [&](std::span<const std::uint8_t> chunk) {
            too_large = !body.append(chunk);
            return !too_large;
        },
    };
    if (auto got = ports_.http->get(request(url, "application/json"), receiver); !got) return std::unexpected(got.error());
    if (status == 204) return std::nullopt;
    if (!is_success(status)) return std::unexpected(fmt::format("Check request failed with status: {}", status));
    if (too_large)
        return std::unexpected("the release description is larger than " + mebibytes(limits_.description_bytes));

    const auto text = body.bytes();
    auto update = read_release_description({reinterpret_cast<const char*>(text.data()), text.size()}, current_version_);
    if (!update) return std::unexpected(update.error());
    const auto offered = parse_release_version(update->version);
    const auto running = parse_release_version(current_version_);
    if (!running) return std::unexpected(fmt::format("the running version \"{}\" is not a semantic version", current_version_));
    if (compare_precedence(*offered, *running) <= 0) return std::nullopt;
    return std::move(*update);
}

std::expected<std::vector<std::uint8_t>, std::string> Updater::download(const AvailableUpdate& update,
                                                                        const ChunkCallback& on_chunk,
                                                                        const FinishCallback& on_finish) const {
    if (!fetch_allowed(update.url, limits_.plain_http))
        return std::unexpected(fmt::format("the package URL {} is not https", update.url));
    int status = 0;
    std::optional<std::uint64_t> total;
    BoundedBody package(limits_.package_bytes);
    bool too_large = false;
    HttpReceiver receiver{
        .head = [&](const HttpHead& head) {
            status = head.status;
            total = content_length_of(head.content_length);
            if (total && *total > limits_.package_bytes) too_large = true;
            package.expect(total);
            return is_success(status) && !too_large;
        },
        .body = [&](std::span<const std::uint8_t> chunk) {
            too_large = !package.fits(chunk.size());
            if (too_large) return false;
            if (on_chunk) on_chunk(chunk.size(), total);
            return package.append(chunk);
        },
    };
    if (auto got = ports_.http->get(request(update.url, "application/octet-stream"), receiver); !got)
        return std::unexpected(got.error());
    if (!is_success(status)) return std::unexpected(fmt::format("Download request failed with status: {}", status));
    if (too_large) return std::unexpected("the package is larger than " + mebibytes(limits_.package_bytes));
    if (total && package.size() < *total)
        return std::unexpected(fmt::format("the package was cut short: {} of {} bytes arrived", package.size(), *total));
    if (on_finish) on_finish();
    if (auto verified = verify_minisign(key_, update.signature, package.bytes()); !verified)
        return std::unexpected(verified.error());
    return package.take();
}

std::expected<void, std::string> Updater::install(std::span<const std::uint8_t> package) const {
    return start_installer(*ports_.installer, *ports_.exit, package);
}

}  // namespace pexlor::desktop
