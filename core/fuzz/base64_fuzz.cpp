// Strict decoding means one text per byte sequence: whatever decodes must
// encode back to the very same text, and every encoding must decode.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "core/common/base64.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto bytes = pexlor::core::base64_decode(text); bytes && pexlor::core::base64_encode(*bytes) != text) std::abort();
    if (const auto bytes = pexlor::core::base64url_decode(text); bytes && pexlor::core::base64url_encode(*bytes) != text) std::abort();
    const std::span<const std::uint8_t> raw(data, size);
    if (pexlor::core::base64_decode(pexlor::core::base64_encode(raw)) != std::vector<std::uint8_t>(raw.begin(), raw.end())) std::abort();
    if (pexlor::core::base64url_decode(pexlor::core::base64url_encode(raw)) != std::vector<std::uint8_t>(raw.begin(), raw.end())) std::abort();
    return 0;
}
