#pragma once
// Starting a verified package: written to a new file in a fresh private
// folder, then opened by the shell in passive mode, the program leaving in
// order around it.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "desktop/update/update_ports.hpp"

namespace pexlor::desktop {

// Our installer's passive switch: it shows its progress and asks nothing.
inline constexpr std::string_view kInstallerPassiveSwitch = "/PASSIVE";

enum class PackageKind { executable, msi };

// A PE file ("MZ" whose header points at "PE\0\0"), or an MSI (an OLE compound file).
std::expected<PackageKind, std::string> package_kind(std::span<const std::uint8_t> bytes);

// Writes the package, prepares the exit, opens it; exits 0 once it started.
// When it cannot start, resumes and gives the reason.
std::expected<void, std::string> start_installer(InstallerPort& installer, UpdateExit& exit,
                                                 std::span<const std::uint8_t> bytes);

}  // namespace pexlor::desktop
