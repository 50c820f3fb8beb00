#pragma once
// What the Equalizer APO code needs of the system: the registry, the
// environment block, the config folder's files, the shell and the playback
// endpoints. The rules above these ports are portable; win32/apo_ports.cpp
// only translates the calls.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pexlor::desktop::audio {

inline constexpr std::uint32_t kErrorFileNotFound = 2;
inline constexpr std::uint32_t kErrorBadFileType = 222;
inline constexpr std::uint32_t kErrorMoreData = 234;

enum class RegistryRoot { local_machine, current_user };

// One RegQueryValueExW: status 0 with the type and the bytes written, or
// kErrorMoreData with the size the value needs, or another status.
struct RegistryQuery {
    std::uint32_t status = 0;
    std::uint32_t type = 0;
    std::uint32_t length = 0;
};

// An open key; closed when dropped.
class RegistryKey {
public:
    virtual ~RegistryKey() = default;
    virtual RegistryQuery query(std::u16string_view value_name, std::span<std::uint8_t> buffer) = 0;
};

class RegistryPort {
public:
    virtual ~RegistryPort() = default;
    // KEY_READ, no view flags; the system status on failure.
    virtual std::expected<std::unique_ptr<RegistryKey>, std::uint32_t> open_key_read(RegistryRoot root,
                                                                                     std::string_view sub_key) = 0;
};

using EnvironmentBlock = std::vector<std::pair<std::u16string, std::u16string>>;

class EnvironmentPort {
public:
    virtual ~EnvironmentPort() = default;
    // Name and value of every variable, in the block's own order.
    virtual EnvironmentBlock environment_block() = 0;
};

// What a path's metadata says. `followed` reads through links.
enum class PathKind { none, folder, file, link };

struct ApoFileError {
    bool not_found = false;
    std::string message;  // the system's text
};

// Paths are UTF-8 texts in Windows form.
class ApoFilePort {
public:
    virtual ~ApoFilePort() = default;
    virtual PathKind kind(const std::string& path, bool followed) = 0;
    virtual std::expected<std::string, ApoFileError> read(const std::string& path) = 0;
    // Creates or truncates, writes every byte and flushes.
    virtual std::expected<void, std::string> write(const std::string& path, std::string_view bytes) = 0;
    // One step, replacing an existing target, written through to the disk.
    virtual std::expected<void, std::string> move_replace(const std::string& from, const std::string& to) = 0;
    // Fails when the target exists.
    virtual std::expected<void, std::string> move_no_replace(const std::string& from, const std::string& to) = 0;
    virtual std::expected<void, std::string> copy_replace(const std::string& from, const std::string& to) = 0;
    virtual std::expected<void, std::string> remove(const std::string& path) = 0;
    // The path with every link resolved; none when it cannot be opened.
    virtual std::optional<std::string> final_path(const std::string& path) = 0;
    virtual std::uint32_t process_id() = 0;
};

class ShellOpenPort {
public:
    virtual ~ShellOpenPort() = default;
    // ShellExecuteW's result: above 32 is success.
    virtual std::intptr_t shell_execute(const std::string& verb, const std::string& path) = 0;
    // The Program Files folders as the system reports them (never the environment).
    virtual std::vector<std::string> program_files_folders() = 0;
};

// One render endpoint as Core Audio reports it; a field it could not read is empty.
struct EndpointFacts {
    std::optional<std::string> id;
    std::optional<std::string> name;
    std::optional<std::string> device_name;
    std::optional<std::uint32_t> state;
};

enum class EndpointStep { create_enumerator, enumerate, count };

struct EndpointFailure {
    EndpointStep step;
    std::string system_error;
};

struct EndpointList {
    std::optional<std::string> default_id;
    std::vector<EndpointFacts> endpoints;  // in enumeration order; unreadable endpoints left out
};

class PlaybackEndpointsPort {
public:
    virtual ~PlaybackEndpointsPort() = default;
    // Every render endpoint in every state, on the calling thread.
    virtual std::expected<EndpointList, EndpointFailure> list_render_endpoints() = 0;
};

struct ApoPorts {
    std::shared_ptr<RegistryPort> registry;
    std::shared_ptr<EnvironmentPort> environment;
    std::shared_ptr<ApoFilePort> files;
    std::shared_ptr<ShellOpenPort> shell;
    std::shared_ptr<PlaybackEndpointsPort> endpoints;
};

// The system's: Win32 on Windows; elsewhere real files and nothing else
// (no registry keys, an empty environment, a shell that opens nothing, no endpoints).
ApoPorts system_apo_ports();
std::shared_ptr<ApoFilePort> system_apo_files();

}  // namespace pexlor::desktop::audio
