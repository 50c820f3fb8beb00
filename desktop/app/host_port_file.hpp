#pragma once
// The file in the program's data folder that keeps the settings host's port
// from one run to the next: the port in decimal, nothing else.
#include <optional>
#include <string>
#include <string_view>

namespace pexlor::desktop {

std::string host_port_path(std::string_view data_dir);

// A port of 1024 to 65535 (spaces and a line end around it allowed); none otherwise.
std::optional<unsigned> parse_host_port(std::string_view text);

}  // namespace pexlor::desktop
