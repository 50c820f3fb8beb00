#pragma once
// The Windows services behind the updater's ports (win32/): WinHTTP with the
// system's own TLS, and the shell's open verb.
#include <expected>
#include <memory>
#include <string>

#include "desktop/update/update_ports.hpp"

namespace pexlor::desktop {

// The configured proxy (the user's manual one, else WinHTTP's own), never automatic discovery.
std::shared_ptr<HttpClient> make_winhttp_client();
std::shared_ptr<InstallerPort> make_shell_installer();

// ShellExecuteW "open": started, or the shell's code in the error
// ("the shell could not open X (error 2)").
std::expected<void, std::string> shell_open(const std::string& file, const std::string& parameters);

}  // namespace pexlor::desktop
