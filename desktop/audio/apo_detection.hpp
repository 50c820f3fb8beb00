#pragma once
// Finding Equalizer APO: the registry, the usual install folders, the DSP
// library, config.txt and a write test in the config folder. Never logs.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/audio/apo_ports.hpp"
#include "desktop/audio/audio_status.hpp"

namespace pexlor::desktop::audio {

struct RawValue {
    std::vector<std::uint8_t> bytes;
    std::uint32_t type = 0;
};

// 2048 bytes first, then as much as the value says it needs, as often as it says so.
std::expected<RawValue, std::uint32_t> read_raw_value(RegistryKey& key, std::u16string_view name);
// REG_SZ, REG_EXPAND_SZ or REG_MULTI_SZ (NULs between its strings become LF); else kErrorBadFileType.
std::expected<std::string, std::uint32_t> registry_text(const RawValue& value);

// %Name% (case-sensitive, in the block's order) replaced by its value, then
// the ends trimmed of white space and then of double quotes. Variables that
// are not valid UTF-16 are skipped.
std::string expand_env_vars(std::string_view text, const EnvironmentBlock& environment);
// ProgramFiles, ProgramW6432, ProgramFiles(x86) joined with EqualizerAPO, then the fixed folder.
std::vector<std::string> find_apo_install_dir(const EnvironmentBlock& environment);

ApoStatus detect_apo(const ApoPorts& ports);

// "could not open {} (shell error {})" when the shell answers 32 or less.
std::expected<void, std::string> shell_open(ShellOpenPort& shell, const std::string& verb, const std::string& path);

}  // namespace pexlor::desktop::audio
