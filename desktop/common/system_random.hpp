#pragma once
// Bytes from the operating system's random generator (for secrets).
#include <expected>
#include <span>
#include <string>

namespace pexlor::desktop {

std::expected<void, std::string> fill_system_random(std::span<unsigned char> bytes);

}  // namespace pexlor::desktop
