#pragma once
// The updater: built from the "updater" entry of the application
// configuration, it checks the endpoint, downloads and verifies the package
// and starts its installer, through the ports of update_ports.hpp.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/update/minisign.hpp"
#include "desktop/update/release_description.hpp"
#include "desktop/update/update_fetch.hpp"
#include "desktop/update/update_ports.hpp"
#include "desktop/update/url_template.hpp"

namespace pexlor::desktop {

struct UpdaterPorts {
    std::shared_ptr<HttpClient> http;
    std::shared_ptr<InstallerPort> installer;
    std::shared_ptr<UpdateExit> exit;
    SteadyNow now = [] { return std::chrono::steady_clock::now(); };
};

struct UpdaterLimits {
    // Plain http is for tests and the probe, and only to loopback.
    PlainHttp plain_http = PlainHttp::refused;
    std::size_t package_bytes = std::size_t{512} << 20;
    std::size_t description_bytes = std::size_t{1} << 20;
    std::chrono::milliseconds connect_timeout{30'000};
    std::chrono::milliseconds read_timeout{60'000};
    // Each check and download may take 30 s plus its size at 64 KiB/s (FetchRules).
    std::chrono::milliseconds transfer_base{30'000};
    std::uint64_t floor_bytes_per_second = 64 * 1024;
};

class Updater {
public:
    using ChunkCallback = std::function<void(std::size_t chunk_length, std::optional<std::uint64_t> content_length)>;
    using FinishCallback = std::function<void()>;

    // Fails on a missing endpoint, a key that does not read, or an install mode other than "passive".
    static std::expected<Updater, std::string> create(const nlohmann::json& config, std::string current_version,
                                                      UpdaterPorts ports, UpdaterLimits limits = {});

    // Nothing when the server offers nothing newer than the running version.
    std::expected<std::optional<AvailableUpdate>, std::string> check() const;
    // The package's bytes, once they arrived whole and their signature verified.
    std::expected<std::vector<std::uint8_t>, std::string> download(const AvailableUpdate& update,
                                                                   const ChunkCallback& on_chunk,
                                                                   const FinishCallback& on_finish) const;
    // Ends the program when the installer starts; otherwise the reason.
    std::expected<void, std::string> install(std::span<const std::uint8_t> package) const;

private:
    Updater() = default;
    std::expected<std::optional<AvailableUpdate>, std::string> check_endpoint(const std::string& endpoint) const;
    FetchRules fetch_rules() const;

    std::vector<std::string> endpoints_;
    MinisignKey key_;
    std::string current_version_;
    UpdaterPorts ports_;
    UpdaterLimits limits_;
};

}  // namespace pexlor::desktop
