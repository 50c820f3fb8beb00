#pragma once
// Small pieces the command handlers answer with.
#include <cstdint>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pexlor::desktop {

// The answer a handler gives when it refuses: {"error": message}.
inline nlohmann::json error_answer(std::string_view message) { return {{"error", message}}; }

// A text's bytes, for the decoders that take bytes.
inline std::span<const std::uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace pexlor::desktop
