#include "desktop/common/run_identity.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <fmt/format.h>

#include "desktop/common/system_random.hpp"

namespace pexlor::desktop {

std::string new_run_identity() {
    std::array<unsigned char, 8> bytes{};
    if (fill_system_random(bytes)) {
        std::string text;
        for (const unsigned char byte : bytes) text += fmt::format("{:02x}", byte);
        return text;
    }
    // Without the generator the start's own moment: one copy runs at a
    // time, so no two runs start in the same nanosecond.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return fmt::format("{:016x}", static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
}

}  // namespace pexlor::desktop
