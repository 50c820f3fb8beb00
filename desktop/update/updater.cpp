/*
 * Turns a configuration into an updater and carries an update from release description to started
 * installer. create validates everything up front, so the later methods use the key, endpoints and
 * ports without testing them again. check yields the AvailableUpdate that download needs, and
 * download yields the verified bytes that install takes. These three are const and keep no
 * progress between calls, so the caller must hand each result on in that order.
 */
#include "desktop/update/updater.hpp"

#include <fmt/format.h>

#include "desktop/update/installer_start.hpp"
#include "desktop/update/semantic_version.hpp"

namespace pexlor::desktop {
namespace {

// Includes 204, so a caller that treats "no content" differently must test for it first.
bool is_success(int status) { return status >= 200 && status <= 299; }

}  // namespace

std::expected<Updater, std::string> Updater::create(const nlohmann::json& config, std::string current_version,
                                                    UpdaterPorts ports, UpdaterLimits limits) {
    if (!config.is_object()) return std::unexpected("the updater has no configuration");
    Updater updater;
    // A missing or non-array entry is passed over here and ends in the "no update endpoint" error
    // below. A single bad entry fails the whole configuration, even when others are usable.
    if (const auto endpoints = config.find("endpoints"); endpoints != config.end() && endpoints->is_array()) {
        for (const auto& endpoint : *endpoints) {
            if (!endpoint.is_string()) return std::unexpected("an update endpoint is not a text");
            const auto url = endpoint.get<std::string>();
            // The rule is applied to the configured text, before check_endpoint fills in the
            // version.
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

    // A missing installMode, or one that is not a text, leaves this default; any other text is
    // refused.
    std::string mode = "passive";
    if (const auto windows = config.find("windows"); windows != config.end() && windows->is_object()) {
        if (const auto found = windows->find("installMode"); found != windows->end() && found->is_string())
            mode = found->get<std::string>();
    }
    if (mode != "passive") return std::unexpected(fmt::format("the install mode \"{}\" is not supported", mode));

    // The fetches and the install dereference these without a test, so an updater must not come
    // into being without them.
    if (!ports.http || !ports.installer || !ports.exit || !ports.now)
        return std::unexpected("the updater's services are missing");
    updater.current_version_ = std::move(current_version);
    updater.ports_ = std::move(ports);
    updater.limits_ = limits;
    return updater;
}

// max_redirects is not set here and keeps the default of FetchRules.
FetchRules Updater::fetch_rules() const {
    return FetchRules{.plain_http = limits_.plain_http,
                      .connect_timeout = limits_.connect_timeout,
                      .read_timeout = limits_.read_timeout,
                      .base_time = limits_.transfer_base,
                      .floor_bytes_per_second = limits_.floor_bytes_per_second};
}

// Endpoints are tried in configured order, and the first that answers decides, even when its
// answer is "no update". Later ones serve only as a fallback for failures, and when all fail just
// the last error is returned. create ensures there is at least one, so that error is set.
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
    auto fetched = fetch_body(*ports_.http, ports_.now,
                              {fill_endpoint(endpoint, current_version_), "application/json", "the release description",
                               limits_.description_bytes},
                              fetch_rules());
    if (!fetched) return std::unexpected(std::move(fetched.error()));
    // Must precede the success test: 204 is the server's way of saying there is no update, and it
    // has no description to parse.
    if (fetched->status == 204) return std::nullopt;
    if (!is_success(fetched->status))
        return std::unexpected(fmt::format("Check request failed with status: {}", fetched->status));

    const auto& text = fetched->body;
    auto update = read_release_description({reinterpret_cast<const char*>(text.data()), text.size()}, current_version_);
    if (!update) return std::unexpected(update.error());
    const auto offered = parse_release_version(update->version);
    const auto running = parse_release_version(current_version_);
    if (!running) return std::unexpected(fmt::format("the running version \"{}\" is not a semantic version", current_version_));
    // Only a strictly newer version is an offer. With 1.4.0 running, 1.4.0 compares as zero and
    // 1.3.9 as negative, so both give none, while 1.4.1 is returned.
    if (compare_precedence(*offered, *running) <= 0) return std::nullopt;
    return std::move(*update);
}

std::expected<std::vector<std::uint8_t>, std::string> Updater::download(const AvailableUpdate& update,
                                                                        const ChunkCallback& on_chunk,
                                                                        const FinishCallback& on_finish) const {
    // This URL comes from the fetched description, not from the configuration create examined, and
    // fetch_body applies the rule only to redirects, so it is tested here.
    if (!fetch_allowed(update.url, limits_.plain_http))
        return std::unexpected(fmt::format("the package URL {} is not https", update.url));
    auto fetched = fetch_body(*ports_.http, ports_.now,
                              {update.url, "application/octet-stream", "the package", limits_.package_bytes},
                              fetch_rules(), on_chunk);
    if (!fetched) return std::unexpected(std::move(fetched.error()));
    if (!is_success(fetched->status))
        return std::unexpected(fmt::format("Download request failed with status: {}", fetched->status));
    // Marks the end of the transfer, not acceptance of the package; the signature is checked next
    // and can still fail.
    if (on_finish) on_finish();
    // The signature covers the complete body, so the bytes leave this method only after the whole
    // package has been held in memory and verified.
    if (auto verified = verify_minisign(key_, update.signature, fetched->body); !verified)
        return std::unexpected(verified.error());
    // The body is a member of `fetched`, so without the explicit move the whole package would be
    // copied.
    return std::move(fetched->body);
}

// No signature is checked in this method: the caller must pass the bytes download returned,
// unchanged.
std::expected<void, std::string> Updater::install(std::span<const std::uint8_t> package) const {
    return start_installer(*ports_.installer, *ports_.exit, package);
}

}  // namespace pexlor::desktop
