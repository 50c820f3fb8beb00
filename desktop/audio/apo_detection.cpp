/*
 * Works out whether Equalizer APO is installed, where its config folder lies and whether this
 * process can write there, and puts the answer into one ApoStatus. Registry values pass from raw
 * bytes to UTF-8 text to an expanded path before detect_apo looks at them, and one copy of the
 * environment block serves both that expansion and the folder candidates. A missing key, value or
 * folder leads to the next fallback. The one change made on disk is a short-lived test file.
 */
#include "desktop/audio/apo_detection.hpp"

#include <atomic>
#include <fmt/format.h>
#include <optional>

#include "core/common/utf16.hpp"
#include "core/common/white_space.hpp"
#include "desktop/audio/windows_path.hpp"

namespace pexlor::desktop::audio {
namespace {

constexpr std::uint32_t kRegSz = 1, kRegExpandSz = 2, kRegMultiSz = 7, kRegQword = 11;
constexpr std::string_view kNativeKey = "SOFTWARE\\EqualizerAPO";
constexpr std::string_view kWowKey = "SOFTWARE\\WOW6432Node\\EqualizerAPO";

// Shared by every call in the process: with the process id it gives each write test its own file
// name, so two runs at once don't remove each other's file.
std::atomic<std::uint64_t> write_test_counter{0};

std::optional<std::string> read_path_value(RegistryKey& key, std::u16string_view name,
                                           const EnvironmentBlock& environment) {
    auto raw = read_raw_value(key, name);
    if (!raw) return std::nullopt;
    auto text = registry_text(*raw);
    if (!text) return std::nullopt;
    return expand_env_vars(*text, environment);
}

bool ascii_equal_ignore_case(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// As GetEnvironmentVariableW finds it: the first entry, names without regard to ASCII case.
std::optional<std::string> variable(const EnvironmentBlock& environment, std::u16string_view name) {
    for (const auto& [key, value] : environment)
        if (ascii_equal_ignore_case(key, name)) return core::utf16_to_utf8(value);
    return std::nullopt;
}

}  // namespace

std::expected<RawValue, std::uint32_t> read_raw_value(RegistryKey& key, std::u16string_view name) {
    std::vector<std::uint8_t> buffer(2048);
    for (;;) {
        const auto answer = key.query(name, buffer);
        if (answer.status == kErrorMoreData) {
            // A value that grows between the calls asks again; one that reports no size would loop forever.
            buffer.resize(std::max<std::size_t>(answer.length, buffer.size() + 1));
            continue;
        }
        if (answer.status != 0) return std::unexpected(answer.status);
        if (answer.type > kRegQword) return std::unexpected(kErrorBadFileType);
        // On success length is the number of bytes written, so the unused tail of the buffer goes;
        // the min keeps a larger reported length from adding zero bytes.
        buffer.resize(std::min<std::size_t>(answer.length, buffer.size()));
        return RawValue{std::move(buffer), answer.type};
    }
}

std::expected<std::string, std::uint32_t> registry_text(const RawValue& value) {
    if (value.type != kRegSz && value.type != kRegExpandSz && value.type != kRegMultiSz)
        return std::unexpected(kErrorBadFileType);
    std::u16string units;
    // Two bytes make one unit, low byte first, and an odd last byte is dropped: 41 00 42 gives
    // just "A".
    for (std::size_t i = 0; i + 1 < value.bytes.size(); i += 2)
        units += static_cast<char16_t>(value.bytes[i] | (value.bytes[i + 1] << 8));
    while (!units.empty() && units.back() == u'\0') units.pop_back();
    // The NULs at the end are already gone, so only those between strings are left to turn: A,
    // NUL, B, NUL, NUL becomes "A\nB" with no line feed at the end.
    if (value.type == kRegMultiSz)
        for (auto& unit : units)
            if (unit == u'\0') unit = u'\n';
    return core::utf16_to_utf8_lossy(units);
}

std::string expand_env_vars(std::string_view text, const EnvironmentBlock& environment) {
    std::string expanded(text);
    // Entries are applied one after the other to the same text, so a value that brings in %B% has
    // it expanded only if B comes later in the block.
    for (const auto& [key, value] : environment) {
        const auto name = core::utf16_to_utf8(key);
        const auto replacement = core::utf16_to_utf8(value);
        if (!name || !replacement || name->empty()) continue;
        const auto pattern = "%" + *name + "%";
        // The search goes on behind the inserted value, so a variable whose value holds its own
        // %Name% is not expanded again and cannot loop.
        for (std::size_t at = expanded.find(pattern); at != std::string::npos;
             at = expanded.find(pattern, at + replacement->size())) {
            expanded.replace(at, pattern.size(), *replacement);
        }
    }
    // White space goes first, then quotes, so spaces just inside the quotes stay.
    auto path = core::trim_white_space(expanded);
    while (!path.empty() && path.front() == '"') path.remove_prefix(1);
    while (!path.empty() && path.back() == '"') path.remove_suffix(1);
    return std::string(path);
}

std::vector<std::string> find_apo_install_dir(const EnvironmentBlock& environment) {
    std::vector<std::string> candidates;
    // An unset variable adds nothing, and the same folder may appear twice. The order matters, as
    // detect_apo takes the first candidate that is a folder.
    for (const auto name : {u"ProgramFiles", u"ProgramW6432", u"ProgramFiles(x86)"})
        if (auto folder = variable(environment, name)) candidates.push_back(join_path(*folder, "EqualizerAPO"));
    candidates.emplace_back("C:\\Program Files\\EqualizerAPO");
    return candidates;
}

ApoStatus detect_apo(const ApoPorts& ports) {
    const auto environment = ports.environment->environment_block();
    auto& files = *ports.files;
    const auto is_folder = [&](const std::string& path) { return files.kind(path, true) == PathKind::folder; };
    const auto is_file = [&](const std::string& path) { return files.kind(path, true) == PathKind::file; };

    std::optional<std::string> install_value, config_value;
    // Each value is settled on its own: one found in the native key is kept, and the WOW6432Node
    // key fills only what is still empty.
    const auto read_missing = [&](RegistryKey& key) {
        if (!install_value) install_value = read_path_value(key, u"InstallPath", environment);
        if (!config_value) config_value = read_path_value(key, u"ConfigPath", environment);
    };
    if (auto native = ports.registry->open_key_read(RegistryRoot::local_machine, kNativeKey)) {
        read_missing(**native);
        native->reset();
        if (auto wow = ports.registry->open_key_read(RegistryRoot::local_machine, kWowKey)) read_missing(**wow);
    } else if (auto wow = ports.registry->open_key_read(RegistryRoot::local_machine, kWowKey)) {
        read_missing(**wow);
    }

    const auto candidates = find_apo_install_dir(environment);
    std::optional<std::string> install;
    if (install_value && is_folder(*install_value)) install = install_value;
    for (std::size_t i = 0; !install && i < candidates.size(); ++i)
        if (is_folder(candidates[i])) install = candidates[i];

    ApoStatus status;
    if (!install) {
        // Without an install folder the registry's config path is reported unchecked, and no write
        // test is made.
        status.configPath = config_value;
        for (std::size_t i = 0; !status.configPath && i < candidates.size(); ++i)
            if (auto config = join_path(candidates[i], "config"); is_folder(config)) status.configPath = config;
        status.error = "Equalizer APO was not found on this PC.";
        return status;
    }

    status.installPath = install;
    status.installed = is_file(join_path(*install, "EqualizerAPO64.dll")) || is_file(join_path(*install, "EqualizerAPO.dll"));
    if (!status.installed) status.error = "Equalizer APO was found, but its DSP library is missing.";

    const auto sub_folder = join_path(*install, "config");
    // Preference order: a registry path that exists, the config folder below the install, then the
    // registry path even though it is missing, so that the path reported is the one the registry
    // names.
    const std::string config = config_value && is_folder(*config_value) ? *config_value
                               : is_folder(sub_folder)                  ? sub_folder
                               : config_value                           ? *config_value
                                                                        : sub_folder;
    status.configPath = config;
    status.configExists = is_file(join_path(config, "config.txt"));
    if (is_folder(config)) {
        const auto n = write_test_counter.fetch_add(1);
        const auto test_file = join_path(config, fmt::format(".pexlor-write-test-{}-{}", files.process_id(), n));
        const auto written = files.write(test_file, "pexlor");
        (void)files.remove(test_file);
        // The write alone decides; the result of the removal is ignored. A failed test replaces
        // the message about a missing library, as there is one error text.
        status.writable = written.has_value();
        if (!written) status.error = fmt::format("The config folder is not writable: {}", config);
    } else if (status.installed) {
        status.error = fmt::format("The Equalizer APO config folder was not found at {}.", config);
    }
    return status;
}

std::expected<void, std::string> shell_open(ShellOpenPort& shell, const std::string& verb, const std::string& path) {
    const auto result = shell.shell_execute(verb, path);
    if (result > 32) return {};
    return std::unexpected(fmt::format("could not open {} (shell error {})", path, result));
}

}  // namespace pexlor::desktop::audio
