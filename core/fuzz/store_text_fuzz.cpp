// Any text the store reader accepts must write out, read back to the same
// records and write out to the very same text again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/store/store_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto store = pexlor::core::read_store_json(text);
    if (!store) return 0;
    auto written = pexlor::core::write_store_json(*store);
    if (!written) std::abort();
    auto back = pexlor::core::read_store_json(*written);
    if (!back || !(*back == *store)) std::abort();
    auto again = pexlor::core::write_store_json(*back);
    if (!again || *again != *written) std::abort();
    return 0;
}
