// Native build: real files, and no registry, environment, shell or endpoints.
#ifndef _WIN32
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "core/store/platform_files.hpp"
#include "desktop/audio/apo_ports.hpp"

namespace pexlor::desktop::audio {
namespace {

namespace fs = std::filesystem;

fs::path native(const std::string& path) { return core::platform::native_path(path); }

// A link can come only from symlink_status, as status has already followed it. A device or socket
// is neither link nor folder and counts as a file.
PathKind kind_of(fs::file_status status) {
    if (status.type() == fs::file_type::not_found || status.type() == fs::file_type::none) return PathKind::none;
    if (fs::is_symlink(status)) return PathKind::link;
    if (fs::is_directory(status)) return PathKind::folder;
    return PathKind::file;
}

// Holds no state. The filesystem calls take an error_code, so a failed operation comes back as a
// value with the system's text rather than as an exception.
class PosixFiles final : public ApoFilePort {
public:
    PathKind kind(const std::string& path, bool followed) override {
        std::error_code error;
        const auto status = followed ? fs::status(native(path), error) : fs::symlink_status(native(path), error);
        // A path that cannot be examined, for instance for lack of permission, looks the same as
        // one that does not exist.
        return error ? PathKind::none : kind_of(status);
    }
    std::expected<std::string, ApoFileError> read(const std::string& path) override {
        auto bytes = core::platform::read_file(path);
        if (!bytes) return std::unexpected(ApoFileError{bytes.error().not_found, bytes.error().message});
        return std::move(*bytes);
    }
    std::expected<void, std::string> write(const std::string& path, std::string_view bytes) override {
        // Opening empties an existing file at once, so a later failure leaves it short;
        // write_atomic therefore writes to a sibling first.
        std::ofstream out(native(path), std::ios::binary | std::ios::trunc);
        if (!out) return std::unexpected(std::error_code(errno, std::generic_category()).message());
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Pushes out the buffer while the result can still be tested; a failure in the stream's
        // destructor would go unseen.
        out.flush();
        if (!out) return std::unexpected(std::string("write failed"));
        return {};
    }
    std::expected<void, std::string> move_replace(const std::string& from, const std::string& to) override {
        std::error_code error;
        // Rename replaces an existing file in one step but fails across file systems, which
        // write_atomic avoids by staying in one folder.
        fs::rename(native(from), native(to), error);
        if (error) return std::unexpected(error.message());
        return {};
    }
    std::expected<void, std::string> move_no_replace(const std::string& from, const std::string& to) override {
        auto moved = core::platform::move_file_no_replace(from, to);
        if (!moved) return std::unexpected(moved.error().message);
        return {};
    }
    std::expected<void, std::string> copy_replace(const std::string& from, const std::string& to) override {
        std::error_code error;
        // Without overwrite_existing the copy would fail once a pexlor.txt.bak is there.
        fs::copy_file(native(from), native(to), fs::copy_options::overwrite_existing, error);
        if (error) return std::unexpected(error.message());
        return {};
    }
    std::expected<void, std::string> remove(const std::string& path) override {
        std::error_code error;
        // fs::remove answers false without an error for a missing path; that is turned into an
        // error here, which callers clearing a leftover ignore.
        if (!fs::remove(native(path), error) && !error) error = std::make_error_code(std::errc::no_such_file_or_directory);
        if (error) return std::unexpected(error.message());
        return {};
    }
    std::optional<std::string> final_path(const std::string& path) override {
        std::error_code error;
        auto resolved = fs::canonical(native(path), error);
        if (error) return std::nullopt;
        return resolved.string();
    }
    std::uint32_t process_id() override { return static_cast<std::uint32_t>(getpid()); }
};

// With no key to open and no variables, detect_apo is left with the fixed Program Files folder as
// its one candidate.
class NoRegistry final : public RegistryPort {
public:
    std::expected<std::unique_ptr<RegistryKey>, std::uint32_t> open_key_read(RegistryRoot, std::string_view) override {
        return std::unexpected(kErrorFileNotFound);
    }
};

class NoEnvironment final : public EnvironmentPort {
public:
    EnvironmentBlock environment_block() override { return {}; }
};

class NoShell final : public ShellOpenPort {
public:
    // Not above 32, so shell_open reports shell error 31.
    std::intptr_t shell_execute(const std::string&, const std::string&) override { return 31; }  // no association
    std::vector<std::string> program_files_folders() override { return {}; }
};

class NoEndpoints final : public PlaybackEndpointsPort {
public:
    // An empty list is a success: no endpoints, not an EndpointFailure.
    std::expected<EndpointList, EndpointFailure> list_render_endpoints() override { return EndpointList{}; }
};

}  // namespace

std::shared_ptr<ApoFilePort> system_apo_files() { return std::make_shared<PosixFiles>(); }

ApoPorts system_apo_ports() {
    return {std::make_shared<NoRegistry>(), std::make_shared<NoEnvironment>(), system_apo_files(),
            std::make_shared<NoShell>(), std::make_shared<NoEndpoints>()};
}

}  // namespace pexlor::desktop::audio
#endif
