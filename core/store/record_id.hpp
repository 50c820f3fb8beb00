#pragma once
// Timestamps and record ids: "<creation time in base 36>-<1 to 8 base-36
// digits of a mix of a second clock reading and the id counter>".
#include <cstdint>
#include <string>

#include "core/store/store_ports.hpp"

namespace pexlor::core {

// Whole milliseconds since 1970-01-01 UTC; 0 for a clock set earlier.
std::uint64_t now_ms(const StorePorts& ports = system_store_ports());

std::string to_base36(std::uint64_t value);

std::string new_id(const StorePorts& ports = system_store_ports());

}  // namespace pexlor::core
