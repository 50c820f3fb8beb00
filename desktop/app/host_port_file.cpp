/*
 * Names the port file and turns its text back into a port, refusing whatever is not one whole
 * decimal number in range.
 */
#include "desktop/app/host_port_file.hpp"

#include <charconv>

#include "core/store/data_paths.hpp"

namespace pexlor::desktop {

std::string host_port_path(std::string_view data_dir) { return core::join_path(data_dir, "settings-host-port.txt"); }

std::optional<unsigned> parse_host_port(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return std::nullopt;
    // For " 8080\r\n" first is 1 and the last kept index is 4, which gives length 4.
    text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    unsigned port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    // Comparing end refuses trailing characters, as in "8080x".
    if (error != std::errc{} || end != text.data() + text.size() || port < 1024 || port > 65535) return std::nullopt;
    return port;
}

}  // namespace pexlor::desktop
