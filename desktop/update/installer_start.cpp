/*
 * Tells a package's kind from its bytes and launches it from disk. The file is written before the
 * program is asked to prepare its exit, so a failure up to there returns without touching the
 * exit; a failed open after it is answered with resume.
 */
#include "desktop/update/installer_start.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

namespace pexlor::desktop {
namespace {

constexpr std::array<std::uint8_t, 8> kCompoundFileMagic{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

bool is_pe(std::span<const std::uint8_t> bytes) {
    // The header field read below ends at 0x3F, so 0x40 bytes are required; this also keeps the
    // later subtraction from wrapping.
    if (bytes.size() < 0x40 || bytes[0] != 'M' || bytes[1] != 'Z') return false;
    const std::uint32_t offset = bytes[0x3C] | (bytes[0x3D] << 8) | (bytes[0x3E] << 16) |
                                 (static_cast<std::uint32_t>(bytes[0x3F]) << 24);
    // Compared by subtraction because offset + 4 could wrap; in a 100-byte file the last accepted
    // offset is 96.
    if (offset > bytes.size() - 4) return false;
    return bytes[offset] == 'P' && bytes[offset + 1] == 'E' && bytes[offset + 2] == 0 && bytes[offset + 3] == 0;
}

}  // namespace

std::expected<PackageKind, std::string> package_kind(std::span<const std::uint8_t> bytes) {
    if (is_pe(bytes)) return PackageKind::executable;
    if (bytes.size() >= kCompoundFileMagic.size() &&
        std::equal(kCompoundFileMagic.begin(), kCompoundFileMagic.end(), bytes.begin()))
        return PackageKind::msi;
    return std::unexpected("the package is neither an installer program nor an MSI package");
}

std::expected<void, std::string> start_installer(InstallerPort& installer, UpdateExit& exit,
                                                 std::span<const std::uint8_t> bytes) {
    const auto kind = package_kind(bytes);
    if (!kind) return std::unexpected(kind.error());
    const auto folder = installer.make_private_folder();
    if (!folder) return std::unexpected(folder.error());
    const bool msi = *kind == PackageKind::msi;
    const auto path = fmt::format("{}\\pexlor-setup.{}", *folder, msi ? "msi" : "exe");
    if (auto written = installer.write_new_file(path, bytes); !written) return std::unexpected(written.error());

    exit.prepare();
    // An MSI is no program itself, so msiexec opens it, named by its full path in the system
    // folder; the quotes keep a path with spaces one argument.
    const auto started = msi ? installer.open(installer.system_folder() + "\\msiexec.exe",
                                              fmt::format("/i \"{}\" /passive", path))
                             : installer.open(path, std::string(kInstallerPassiveSwitch));
    if (!started) {
        exit.resume();
        return std::unexpected(started.error());
    }
    exit.exit(0);
    return {};
}

}  // namespace pexlor::desktop
